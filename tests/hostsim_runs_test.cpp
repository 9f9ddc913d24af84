// The stand-in host's run suite: each sample of a run is the per-pixel call's, bit for
// bit, with the samplers' AVX2 code and without it; area runs are the brute-force box
// average; the row iteration visits, stops and clears as the per-pixel iteration does.
#include <atomic>
#include <cstring>
#include <limits>
#include <vector>

#include "hostsim/pixel_traits.h"
#include "render/depth_traits.h"
#include "render_support.h"
#include "sampling_support.h"

namespace {

using namespace undulor_test;
using hostsim::HostCall;

struct Runs : ::testing::Test {
  std::unique_ptr<hostsim::Host> host = [] {
    hostsim::HostSettings s;
    s.layer_width = s.layer_height = 8;
    s.threads = 1;
    s.inline_suite = true;
    return MakeSetUpHost(s);
  }();
  hostsim::HostState& state = host->state();
  hostsim::CurrentHostScope scope{&state};
  const HostsimRunSuite1& suite = *hostsim::RunSuite();

  void SetQuality(PF_Quality q) {
    host->settings().quality = q;
    state.RefreshInData();
  }
  // The ways of sampling the processor has: with the AVX2 code, where it has it, and
  // without.
  std::vector<bool> Avx2Settings() const {
    if (hostsim::SamplingAvx2Available()) return {false, true};
    return {false};
  }
};

// A world of every kind of pixel: colour ramps, alpha from none to full, and for float
// worlds pixels that are not finite.
World MixedWorld(Depth depth) {
  World w = MakeWorld(depth, 150, 90, [](A_long x, A_long y, A_long, A_long) {
    return PF_PixelFloat{((x * 3 + y * 5) % 9) / 8.0f, (x % 13) / 12.0f, (y % 7) / 6.0f,
                         ((x * y) % 11) / 10.0f};
  });
  if (depth == Depth::kFloat) {
    const float nan = std::numeric_limits<float>::quiet_NaN(),
                inf = std::numeric_limits<float>::infinity();
    w.At<PF_PixelFloat>(20, 30) = {1, nan, 0.5f, 0.5f};
    w.At<PF_PixelFloat>(70, 10) = {inf, 0.5f, 0.5f, 0.5f};
    w.At<PF_PixelFloat>(100, 64) = {0, nan, inf, -inf};
    w.At<PF_PixelFloat>(64, 63) = {1, 2.5f, -0.5f, 1e30f};
    w.MarkChanged();
  }
  return w;
}

// Samples across the world and past its edges, with boxes of every size the sampler
// sums in its own way, and a few positions at the ends of the 32-bit range.
struct Requests {
  std::vector<PF_Fixed> x, y, x_radius, y_radius, area;
  void Add(PF_Fixed px, PF_Fixed py, double rx, double ry) {
    x.push_back(px);
    y.push_back(py);
    x_radius.push_back(Fix(rx));
    y_radius.push_back(Fix(ry));
    area.push_back(static_cast<PF_Fixed>(((int64_t(x_radius.back()) * y_radius.back()) >> 16) * 4));
  }
  A_long size() const { return static_cast<A_long>(x.size()); }
};

Requests ManyRequests() {
  Requests r;
  const double radii[] = {0.5, 0.61, 0.93, 1.4, 2.6, 7.1, 41.3};
  int n = 0;
  for (double cy = -2.6; cy < 93; cy += 2.7) {
    for (double cx = -3.1; cx < 154; cx += 2.3, ++n) {
      const double rx = radii[n % 7], ry = radii[(n / 3) % 7] * 0.8 + 0.1;
      r.Add(Fix(cx), Fix(cy), rx, ry);
    }
  }
  for (PF_Fixed extreme : {INT32_MAX, INT32_MIN, INT32_MAX - 0x7FFF, -0x8000, 0x7FFF}) {
    r.Add(extreme, Fix(10), 0.5, 0.5);
    r.Add(Fix(10), extreme, 0.7, 0.7);
  }
  return r;
}

template <class Pixel>
bool SameBits(const std::vector<Pixel>& a, const std::vector<Pixel>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Pixel)) == 0;
}

TEST_F(Runs, EverySampleOfARunIsThePerPixelCallsBitForBit) {
  const Requests r = ManyRequests();
  for (Depth depth : {Depth::k8, Depth::k16, Depth::kFloat}) {
    const World w = MixedWorld(depth);
    hostsim::WithPixelType(depth, [&](auto pixel) {
      using Pixel = decltype(pixel);
      using Traits = DepthTraits<Pixel>;
      const auto& sampling = *static_cast<const typename Traits::SamplingSuite*>(
          depth == Depth::k8    ? static_cast<const void*>(hostsim::Sampling8Suite())
          : depth == Depth::k16 ? static_cast<const void*>(hostsim::Sampling16Suite())
                                : static_cast<const void*>(hostsim::SamplingFloatSuite()));
      for (PF_Quality q : {PF_Quality_LO, PF_Quality_HI}) {
        SetQuality(q);
        std::vector<Pixel> area_reference, subpixel_reference;
        for (bool avx2 : Avx2Settings()) {
          state.avx2_sampling = avx2;
          const std::string way = std::to_string(hostsim::DepthBits(depth)) + " bits, quality " +
                                  std::to_string(q) + (avx2 ? ", AVX2" : "");
          PF_SampPB pb{};
          pb.src = w.get();
          // The per-pixel calls, then runs of odd lengths, so that runs end anywhere.
          std::vector<Pixel> area_calls(r.size()), subpixel_calls(r.size());
          for (A_long i = 0; i < r.size(); ++i) {
            PF_SampPB box = pb;
            box.x_radius = r.x_radius[i];
            box.y_radius = r.y_radius[i];
            box.area = r.area[i];
            ASSERT_EQ(Traits::Area(sampling)(&state, r.x[i], r.y[i], &box, &area_calls[i]),
                      PF_Err_NONE);
            ASSERT_EQ(Traits::Subpixel(sampling)(&state, r.x[i], r.y[i], &pb, &subpixel_calls[i]),
                      PF_Err_NONE);
          }
          std::vector<Pixel> area_runs(r.size()), subpixel_runs(r.size());
          for (A_long i = 0; i < r.size(); i += 37) {
            const A_long n = std::min<A_long>(37, r.size() - i);
            ASSERT_EQ(Traits::AreaRun(suite)(&state, n, &r.x[i], &r.y[i], &r.x_radius[i],
                                             &r.y_radius[i], &r.area[i], &pb, &area_runs[i]),
                      PF_Err_NONE);
            ASSERT_EQ(
                Traits::SubpixelRun(suite)(&state, n, &r.x[i], &r.y[i], &pb, &subpixel_runs[i]),
                PF_Err_NONE);
          }
          EXPECT_TRUE(SameBits(area_calls, area_runs)) << way;
          EXPECT_TRUE(SameBits(subpixel_calls, subpixel_runs)) << way;
          // The AVX2 code gives the other code's bits.
          if (area_reference.empty()) {
            area_reference = area_calls;
            subpixel_reference = subpixel_calls;
          } else {
            EXPECT_TRUE(SameBits(area_reference, area_calls)) << way;
            EXPECT_TRUE(SameBits(subpixel_reference, subpixel_calls)) << way;
          }
        }
      }
    });
  }
  state.avx2_sampling = hostsim::SamplingAvx2Available();
}

// Float boxes that hold no pixel that is not finite, sampled in runs, against the box
// average by brute force.
TEST_F(Runs, AreaRunsAreTheBoxAverage) {
  SetQuality(PF_Quality_HI);
  const Requests r = ManyRequests();
  const World clean = MakeWorld(Depth::kFloat, 150, 90, [](A_long x, A_long y, A_long, A_long) {
    return PF_PixelFloat{((x * 3 + y * 5) % 9) / 8.0f, (x % 13) / 12.0f, (y % 7) / 6.0f,
                         ((x * y) % 11) / 10.0f};
  });
  PF_SampPB pb{};
  pb.src = clean.get();
  for (bool avx2 : Avx2Settings()) {
    state.avx2_sampling = avx2;
    std::vector<PF_PixelFloat> out(r.size());
    ASSERT_EQ(
        suite.area_sample_run_float(&state, r.size(), r.x.data(), r.y.data(), r.x_radius.data(),
                                    r.y_radius.data(), r.area.data(), &pb, out.data()),
        PF_Err_NONE);
    int checked = 0, mismatches = 0;
    for (A_long i = 0; i < r.size(); ++i) {
      PF_SampPB box = pb;
      box.x_radius = r.x_radius[i];
      box.y_radius = r.y_radius[i];
      box.area = r.area[i];
      if (std::abs(int64_t{r.x[i]}) > (1 << 26) || std::abs(int64_t{r.y[i]}) > (1 << 26))
        continue;  // far outside
      const PF_PixelFloat brute = NearBoxAverage(clean, r.x[i] / 65536.0, r.y[i] / 65536.0, box);
      const float expected[] = {std::min(brute.alpha, 1.0f), brute.red, brute.green, brute.blue};
      const float got[] = {out[i].alpha, out[i].red, out[i].green, out[i].blue};
      for (int c = 0; c < 4; ++c) mismatches += !(std::fabs(got[c] - expected[c]) <= 1e-5f);
      ++checked;
    }
    EXPECT_EQ(mismatches, 0) << "of " << checked << " boxes, AVX2 " << avx2;
    EXPECT_GT(checked, 2000);
  }
  state.avx2_sampling = hostsim::SamplingAvx2Available();
}

TEST_F(Runs, ARunStopsAtASampleOfNoAreaAndRefusesWhatACallRefuses) {
  SetQuality(PF_Quality_HI);
  World w = MakeWorld(Depth::k8, 16, 16);
  Requests r;
  for (int i = 0; i < 12; ++i) r.Add(Fix(i + 0.3), Fix(5.2), 0.6, 0.6);
  r.area[7] = 0;
  PF_SampPB pb{};
  pb.src = w.get();
  std::vector<PF_Pixel8> out(12, PF_Pixel8{1, 2, 3, 4});
  EXPECT_EQ(suite.area_sample_run8(&state, 12, r.x.data(), r.y.data(), r.x_radius.data(),
                                   r.y_radius.data(), r.area.data(), &pb, out.data()),
            PF_Err_BAD_CALLBACK_PARAM);
  const PF_Sampling8Suite1& s8 = *hostsim::Sampling8Suite();
  for (int i = 0; i < 7; ++i) {
    PF_SampPB box = pb;
    box.x_radius = r.x_radius[i];
    box.y_radius = r.y_radius[i];
    box.area = r.area[i];
    PF_Pixel8 one{};
    ASSERT_EQ(s8.area_sample(&state, r.x[i], r.y[i], &box, &one), PF_Err_NONE);
    EXPECT_EQ(std::memcmp(&one, &out[i], sizeof one), 0)
        << "sample " << i << ", before the one of no area";
  }
  // No samples is no work; a world of another depth, a missing block or missing positions
  // are refused, as the per-pixel calls refuse them.
  EXPECT_EQ(suite.subpixel_sample_run8(&state, 0, nullptr, nullptr, &pb, out.data()), PF_Err_NONE);
  World w16(Depth::k16, 4, 4);
  PF_SampPB wrong{};
  wrong.src = w16.get();
  EXPECT_EQ(suite.subpixel_sample_run8(&state, 3, r.x.data(), r.y.data(), &wrong, out.data()),
            PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(suite.subpixel_sample_run8(&state, 3, r.x.data(), r.y.data(), nullptr, out.data()),
            PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(suite.area_sample_run8(&state, 3, r.x.data(), r.y.data(), nullptr, r.y_radius.data(),
                                   r.area.data(), &pb, out.data()),
            PF_Err_BAD_CALLBACK_PARAM);
  // A plan for the run call fails it, as for any host call.
  host->faults().FailNth(HostCall::kSubpixelSampleRun, 1, 77);
  EXPECT_EQ(suite.subpixel_sample_run8(&state, 3, r.x.data(), r.y.data(), &pb, out.data()), 77);
}

TEST(RunSuite, IsOfferedOnlyWhenTheSettingsSaySo) {
  for (bool offered : {false, true}) {
    hostsim::HostSettings s;
    s.inline_suite = offered;
    auto host = MakeSetUpHost(s);
    hostsim::HostState& state = host->state();
    hostsim::CurrentHostScope scope(&state);
    const void* suite = nullptr;
    EXPECT_EQ(state.basic.AcquireSuite(kHostsimRunSuite, kHostsimRunSuiteVersion1, &suite) == 0,
              offered);
    EXPECT_EQ(suite != nullptr, offered);
    if (suite) state.basic.ReleaseSuite(kHostsimRunSuite, kHostsimRunSuiteVersion1);
    EXPECT_EQ(host->TotalHeldSuites(), 0);
  }
}

struct RowVisit {
  std::atomic<int>* counts;
  A_long width;
  A_long fail_at_y;
};

PF_Err CountRow(void* refcon, A_long x0, A_long y, A_long count, PF_Pixel16* out) {
  auto* v = static_cast<RowVisit*>(refcon);
  for (A_long i = 0; i < count; ++i) {
    v->counts[y * v->width + x0 + i].fetch_add(1);
    out[i] = {7, static_cast<A_u_short>(x0 + i), static_cast<A_u_short>(y), 7};
  }
  return y == v->fail_at_y ? 808 : PF_Err_NONE;
}

TEST(IterateRows, VisitsEachRowOfTheClippedAreaOnceAtAnyThreadCount) {
  for (unsigned threads : {1u, 3u, 16u}) {
    auto host = MakeRenderHost(8, 8, threads);
    hostsim::HostState& state = host->state();
    state.RefreshInData();
    const A_long w = 130, h = 90;
    World dst(Depth::k16, w, h);
    std::vector<std::atomic<int>> counts(w * h);
    RowVisit v{counts.data(), w, -1};
    const PF_Rect area = {-5, 10, 200, 70};  // beyond the world on the left and right
    ASSERT_EQ(hostsim::RunSuite()->iterate_rows16(&state.in_data, &area, &v, CountRow, dst.get()),
              PF_Err_NONE);
    for (A_long y = 0; y < h; ++y) {
      for (A_long x = 0; x < w; ++x) {
        const int expected = (y >= 10 && y < 70) ? 1 : 0;
        ASSERT_EQ(counts[y * w + x].load(), expected) << x << "," << y << " threads " << threads;
        if (expected) {
          ASSERT_EQ(dst.At<PF_Pixel16>(x, y).red, x);
        }
      }
    }
    EXPECT_EQ(host->trace().Of(HostCall::kIterateRows).size(), 1u);
  }
}

// A failing row ends the iteration with its code, and the rows it and those after it
// were to write are cleared in a world that owed its clear; an abort cancels.
TEST(IterateRows, AFailingRowStopsItAndLeavesNoStalePixels) {
  for (unsigned threads : {1u, 4u}) {
    auto host = MakeRenderHost(8, 8, threads);
    hostsim::HostState& state = host->state();
    state.RefreshInData();
    const A_long w = 20, h = 300;
    World dst = MakeWorld(Depth::k16, w, h);
    hostsim::OweClear(*dst.get());
    std::vector<std::atomic<int>> counts(w * h);
    RowVisit v{counts.data(), w, 40};
    EXPECT_EQ(hostsim::RunSuite()->iterate_rows16(&state.in_data, nullptr, &v, CountRow, dst.get()),
              808);
    int stale = 0;
    for (A_long y = 0; y < h; ++y) {
      for (A_long x = 0; x < w; ++x) {
        const PF_Pixel16 p = dst.At<PF_Pixel16>(x, y);
        stale += !(p.alpha == 0 && p.red == 0 && p.blue == 0) && !(p.alpha == 7 && y != 40);
      }
    }
    EXPECT_EQ(stale, 0) << threads << " threads";
    EXPECT_EQ(dst.At<PF_Pixel16>(3, 40).alpha, 0) << "the failing row is cleared";

    host->RequestAbort(true);
    EXPECT_EQ(hostsim::RunSuite()->iterate_rows16(&state.in_data, nullptr, &v, CountRow, dst.get()),
              PF_Interrupt_CANCEL);
    host->RequestAbort(false);
    World w8(Depth::k8, 4, 4);
    EXPECT_EQ(hostsim::RunSuite()->iterate_rows16(&state.in_data, nullptr, &v, CountRow, w8.get()),
              PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(hostsim::RunSuite()->iterate_rows16(&state.in_data, nullptr, &v, nullptr, dst.get()),
              PF_Err_BAD_CALLBACK_PARAM);
  }
}

}  // namespace

// The pixel stage through a frame on the stand-in host (classic at 8 and 16 bits, SmartFX
// in float): the bump map and the
// distortion against values computed here from the frame's profile.
#include <cmath>
#include <set>

#include "hostsim/pixel_traits.h"
#include "render/pixel_functions.h"
#include "render_support.h"

namespace {

using namespace undulor_test;
using hostsim::HostCall;

constexpr A_long kW = 24, kH = 18;

// A frame with a ripple in flight: the level jumped 0.3 s ago, in a 1 s span.
std::unique_ptr<hostsim::Host> RippleHost(PF_Quality quality, bool bump, unsigned threads = 1) {
  auto host = MakeRenderHost(kW, kH, threads);
  host->settings().quality = quality;
  host->settings().current_time = 60;
  host->SetValue(PARAM_PULSE_LEVEL, StepAt(1.7, -40.0, 60.0));
  host->SetValue(PARAM_AMPLITUDE, 250.0);
  host->SetPoint(PARAM_CENTER, 9.0, 7.0);
  host->SetValue(PARAM_BUMP_MAP, bump ? 1.0 : 0.0);
  return host;
}

ProfileDepth ProfileDepthOf(Depth d) {
  return d == Depth::k8 ? ProfileDepth::k8 : d == Depth::k16 ? ProfileDepth::k16 : ProfileDepth::kFloat;
}

// The radius for the centre (9, 7) in a kW x kH layer: the far corner is (kW, kH).
double Radius() { return std::hypot(kW - 9.0, kH - 7.0); }

double Interp(const std::vector<double>& p, double u) {
  const double i = std::floor(u);
  const size_t j = static_cast<size_t>(i);
  return p[j] + (p[j + 1] - p[j]) * (u - i);
}

template <class Pixel>
Pixel ExpectedBump(double h) {
  Pixel p;
  if constexpr (std::is_same_v<Pixel, PF_Pixel8>) {
    const double v = h + 127.5;
    p.alpha = p.red = p.green = p.blue = v <= 0 ? 0 : v >= 255 ? 255 : A_u_char(v);
  } else if constexpr (std::is_same_v<Pixel, PF_Pixel16>) {
    const double v = h + 16384.0;
    p.alpha = p.red = p.green = p.blue = v <= 0 ? 0 : v >= 32768 ? 32768 : A_u_short(v);
  } else {
    const double v = h + 0.5;
    p.alpha = v <= 0 ? 0.0f : v >= 1 ? 1.0f : float(v);
    p.red = p.green = p.blue = float(v);
  }
  return p;
}

template <class Pixel>
bool Equal(const Pixel& a, const Pixel& b) {
  return a.alpha == b.alpha && a.red == b.red && a.green == b.green && a.blue == b.blue;
}

TEST(PixelStage, BumpMapIsTheProfileAtEachPixelsDistance) {
  for (Depth depth : {Depth::k8, Depth::k16, Depth::kFloat}) {
    auto host = RippleHost(PF_Quality_HI, true);
    PulseProfile prof;
    ASSERT_EQ(BuildProfile(*host, Radius(), 1.0, 2.5, true, ProfileDepthOf(depth), prof), 0);
    World input = MakeWorld(depth, kW, kH);
    World output(depth, kW, kH);
    ASSERT_EQ(RenderAtDepth(*host, input, output), PF_Err_NONE);
    EXPECT_EQ(host->faults().Count(HostCall::kSubpixelSample), 0u);
    EXPECT_EQ(host->faults().Count(HostCall::kAreaSample), 0u);
    hostsim::WithPixelType(depth, [&](auto pixel) {
      using Pixel = decltype(pixel);
      int mismatches = 0;
      std::set<double> levels;
      for (A_long y = 0; y < kH; ++y) {
        for (A_long x = 0; x < kW; ++x) {
          const double h = Interp(prof.p, std::hypot(x - 9.0, y - 7.0) * prof.k);
          mismatches += !Equal(output.At<Pixel>(x, y), ExpectedBump<Pixel>(h));
          levels.insert(output.At<Pixel>(x, y).red);
        }
      }
      EXPECT_EQ(mismatches, 0) << "depth " << hostsim::DepthBits(depth);
      EXPECT_GE(levels.size(), 2u) << "the ring must show";
    });
  }
}

// What the host's sampler gives at the source point this pixel's ripple asks for.
template <class Pixel>
Pixel ExpectedDisplaced(hostsim::Host& host, const World& input, const PulseProfile& prof,
                        A_long x, A_long y, bool high) {
  const double dx = x - 9.0, dy = y - 7.0;
  const double e = std::sqrt(dx * dx + dy * dy) + 0.001;
  const double ux = dx / e, uy = dy / e;
  const double h = Interp(prof.p, e * prof.k);
  PF_SampPB pb{};
  pb.src = input.get();
  const PF_Fixed xs = static_cast<PF_Fixed>((h * ux + x) * 65536);
  const PF_Fixed ys = static_cast<PF_Fixed>((h * uy + y) * 65536);
  Pixel out{};
  hostsim::HostState& state = host.state();
  hostsim::CurrentHostScope scope(&state);
  using Suite = typename DepthTraits<Pixel>::SamplingSuite;
  const void* s = nullptr;
  state.basic.AcquireSuite(SuiteInfo<Suite>::kName, 1, &s);
  const Suite& suite = *static_cast<const Suite*>(s);
  if (high) {
    const double v = std::clamp(Interp(prof.p, (e + 1) * prof.k) - h, -64.0, 64.0);
    pb.x_radius = static_cast<PF_Fixed>(std::fabs(v * ux) * 65536 + 32768);
    pb.y_radius = static_cast<PF_Fixed>(std::fabs(v * uy) * 65536 + 32768);
    pb.area = static_cast<PF_Fixed>(((int64_t(pb.x_radius) * pb.y_radius) >> 16) * 4);
    EXPECT_EQ(DepthTraits<Pixel>::Area(suite)(&state, xs, ys, &pb, &out), PF_Err_NONE);
  } else {
    EXPECT_EQ(DepthTraits<Pixel>::Subpixel(suite)(&state, xs, ys, &pb, &out), PF_Err_NONE);
  }
  state.basic.ReleaseSuite(SuiteInfo<Suite>::kName, 1);
  return out;
}

TEST(PixelStage, DistortionIsTheHostsSampleAtEachComputedSourcePoint) {
  for (PF_Quality quality : {PF_Quality_LO, PF_Quality_HI}) {
    for (Depth depth : {Depth::k8, Depth::k16, Depth::kFloat}) {
      auto host = RippleHost(quality, false);
      PulseProfile prof;
      ASSERT_EQ(BuildProfile(*host, Radius(), 1.0, 2.5, false, ProfileDepthOf(depth), prof), 0);
      World input = MakeWorld(depth, kW, kH, [](A_long x, A_long y, A_long, A_long) {
        return hostsim::Checker(x, y, 3);
      });
      World output(depth, kW, kH);
      ASSERT_EQ(RenderAtDepth(*host, input, output), PF_Err_NONE);
      const HostCall sampler = quality == PF_Quality_HI ? HostCall::kAreaSample : HostCall::kSubpixelSample;
      EXPECT_TRUE(host->faults().Used(sampler));
      hostsim::WithPixelType(depth, [&](auto pixel) {
        using Pixel = decltype(pixel);
        int mismatches = 0, moved = 0;
        for (A_long y = 0; y < kH; ++y) {
          for (A_long x = 0; x < kW; ++x) {
            const Pixel expected =
                ExpectedDisplaced<Pixel>(*host, input, prof, x, y, quality == PF_Quality_HI);
            mismatches += !Equal(output.At<Pixel>(x, y), expected);
            moved += !Equal(output.At<Pixel>(x, y), input.At<Pixel>(x, y));
          }
        }
        EXPECT_EQ(mismatches, 0) << "depth " << hostsim::DepthBits(depth) << " quality " << quality;
        EXPECT_GT(moved, 20) << "the ripple must actually move pixels";
      });
      EXPECT_EQ(host->TotalHeldSuites(), 0);
    }
  }
}

TEST(PixelStage, TheRippleTakesPixelsFromFurtherOutAlongTheRay) {
  // A horizontal ramp and a positive profile: right of the centre, on its row, each
  // output pixel shows the input from h further right.
  auto host = RippleHost(PF_Quality_LO, false);
  PulseProfile prof;
  ASSERT_EQ(BuildProfile(*host, Radius(), 1.0, 2.5, false, ProfileDepth::kFloat, prof), 0);
  World input = MakeWorld(Depth::kFloat, kW, kH, [](A_long x, A_long, A_long, A_long) {
    return PF_PixelFloat{1.0f, x / 32.0f, 0.0f, 0.0f};
  });
  World output(Depth::kFloat, kW, kH);
  ASSERT_EQ(RenderAtDepth(*host, input, output), PF_Err_NONE);
  int checked = 0;
  for (A_long x = 10; x < kW; ++x) {
    const double h = Interp(prof.p, (x - 9.0 + 0.001) * prof.k);
    const double source = std::round(x + h * (x - 9.0) / (x - 9.0 + 0.001));
    if (source >= kW) continue;
    EXPECT_FLOAT_EQ(output.At<PF_PixelFloat>(x, 7).red, float(source / 32.0)) << x;
    ++checked;
  }
  EXPECT_GT(checked, 5);
  EXPECT_GT(*std::max_element(prof.p.begin(), prof.p.begin() + prof.n), 0.5);
}

TEST(PixelStage, AMissingSuiteWritesNoPixelAndReleasesEverything) {
  const struct {
    const char* name;
    Depth depth;
    bool bump;
    const char* suite;
  } cases[] = {
      {"8-bit sampler", Depth::k8, false, kPFSampling8Suite},
      {"16-bit sampler", Depth::k16, false, kPFSampling16Suite},
      {"float sampler", Depth::kFloat, false, kPFSamplingFloatSuite},
      {"float iterator", Depth::kFloat, false, kPFIterateFloatSuite},
      {"float iterator, bump map", Depth::kFloat, true, kPFIterateFloatSuite},
  };
  for (const auto& c : cases) {
    for (bool null_suite : {false, true}) {
      auto host = RippleHost(PF_Quality_HI, c.bump);
      if (null_suite) {
        host->faults().NullSuite(c.suite);
      } else {
        host->faults().WithholdSuite(c.suite);
      }
      World input = MakeWorld(c.depth, kW, kH);
      World output = MakeSentinelWorld(c.depth, kW, kH);
      EXPECT_EQ(RenderAtDepth(*host, input, output), PF_Err_BAD_CALLBACK_PARAM) << c.name;
      EXPECT_TRUE(SameWorld(output, UnwrittenOutput(c.depth, kW, kH))) << c.name;
      EXPECT_EQ(host->TotalHeldSuites(), 0) << c.name;
      EXPECT_EQ(host->StrayReleases(), 0) << c.name;
      EXPECT_EQ(host->OpenCheckouts(), 0) << c.name;
    }
  }
}

TEST(PixelStage, TheBumpMapNeedsNoSampler) {
  auto host = RippleHost(PF_Quality_HI, true);
  host->faults().WithholdSuite(kPFSampling8Suite);
  World input = MakeWorld(Depth::k8, kW, kH);
  World output(Depth::k8, kW, kH);
  EXPECT_EQ(RenderAtDepth(*host, input, output), PF_Err_NONE);
}

TEST(PixelStage, ASamplerErrorIsPassedThrough) {
  for (PF_Quality quality : {PF_Quality_LO, PF_Quality_HI}) {
    for (unsigned threads : {1u, 4u}) {
      auto host = RippleHost(quality, false, threads);
      host->faults().FailNth(quality == PF_Quality_HI ? HostCall::kAreaSample : HostCall::kSubpixelSample,
                             37, 6502);
      World input = MakeWorld(Depth::k16, kW, kH);
      World output(Depth::k16, kW, kH);
      EXPECT_EQ(RenderAtDepth(*host, input, output), 6502);
      EXPECT_EQ(host->TotalHeldSuites(), 0);
    }
  }
}

TEST(PixelStage, ThreadedRenderEqualsSingleThreadedBitForBit) {
  for (bool bump : {false, true}) {
    for (PF_Quality quality : {PF_Quality_LO, PF_Quality_HI}) {
      for (Depth depth : {Depth::k8, Depth::k16, Depth::kFloat}) {
        World input = MakeWorld(depth, 97, 61);
        World one(depth, 97, 61), many(depth, 97, 61);
        for (unsigned threads : {1u, 7u}) {
          auto host = MakeRenderHost(97, 61, threads);
          host->settings().quality = quality;
          host->settings().current_time = 40;
          host->SetValue(PARAM_PULSE_LEVEL, Animated({{0.0, 0.0}, {1.0, 100.0}, {1.2, -30.0}}));
          host->SetValue(PARAM_AMPLITUDE, 300.0);
          host->SetValue(PARAM_BUMP_MAP, bump);
          ASSERT_EQ(RenderAtDepth(*host, input, threads == 1 ? one : many), PF_Err_NONE);
        }
        EXPECT_TRUE(SameWorld(one, many))
            << "bump " << bump << " quality " << quality << " depth " << hostsim::DepthBits(depth);
      }
    }
  }
}

TEST(PixelStage, TheBumpMapIsTheSameAtEveryQuality) {
  World input = MakeWorld(Depth::k16, kW, kH);
  World low(Depth::k16, kW, kH), high(Depth::k16, kW, kH);
  ASSERT_EQ(RenderAtDepth(*RippleHost(PF_Quality_LO, true), input, low), PF_Err_NONE);
  ASSERT_EQ(RenderAtDepth(*RippleHost(PF_Quality_HI, true), input, high), PF_Err_NONE);
  EXPECT_TRUE(SameWorld(low, high));
}

TEST(PixelStage, OnlyTheOutputsExtentHintIsIterated) {
  auto host = RippleHost(PF_Quality_LO, true);
  World input = MakeWorld(Depth::k8, kW, kH);
  World output = MakeSentinelWorld(Depth::k8, kW, kH);
  output->extent_hint = {2, 3, 10, 8};
  ASSERT_EQ(RenderAtDepth(*host, input, output), PF_Err_NONE);
  const auto iterations = host->trace().Of(HostCall::kIterate);
  ASSERT_EQ(iterations.size(), 1u);
  EXPECT_EQ(iterations[0].Str("area"), "[2,3,10,8]");
  EXPECT_EQ(iterations[0].Int("progress_base"), 0);
  EXPECT_EQ(iterations[0].Int("progress_final"), 5);  // the area's rows
  EXPECT_EQ(iterations[0].Int("src"), 0);             // no source world
  const World sentinel = MakeSentinelWorld(Depth::k8, kW, kH);
  const PF_Rect outside = {10, 0, kW, kH};
  EXPECT_EQ(hostsim::CompareWorlds(*output.get(), *sentinel.get(), &outside).max_abs, 0.0);
  const PF_Rect inside = {2, 3, 10, 8};
  EXPECT_EQ(hostsim::CompareWorlds(*output.get(), *sentinel.get(), &inside).differing, 8 * 5);
}

}  // namespace

namespace {

using namespace undulor_test;
using hostsim::HostCall;

// Which output pixel a recorded sample was for.
std::pair<A_long, A_long> PixelOf(const hostsim::SampleRecord& r, const World& output, size_t pixel_size) {
  const auto offset = static_cast<const unsigned char*>(r.dst) - static_cast<unsigned char*>(output->data);
  return {static_cast<A_long>((offset % output->rowbytes) / static_cast<ptrdiff_t>(pixel_size)),
          static_cast<A_long>(offset / output->rowbytes)};
}

TEST(PixelStage, GeometryFollowsDownsamplingAndPixelAspect) {
  // A 96 x 64 layer of pixels twice as wide as tall, at half resolution: the buffer is
  // 48 x 32, one buffer pixel is 4 units across and 2 down (sx = 1/4, sy = 1/2).
  const double sx = 0.25, sy = 0.5;
  // Both ways the effect reaches the host's samplers: a call a pixel, and the stand-in
  // host's runs.
  for (const auto& [quality, inline_suite] :
       {std::pair{PF_Quality_LO, false}, std::pair{PF_Quality_HI, false},
        std::pair{PF_Quality_LO, true}, std::pair{PF_Quality_HI, true}}) {
    auto host = MakeRenderHost(96, 64);
    host->settings().inline_suite = inline_suite;
    host->settings().downsample_x = {1, 2};
    host->settings().downsample_y = {1, 2};
    host->settings().pixel_aspect = {2, 1};
    host->settings().quality = quality;
    host->settings().current_time = 30;
    host->SetValue(PARAM_PULSE_LEVEL, StepAt(0.75, 0.0, 100.0));
    host->state().record_samples = true;
    World input = MakeWorld(Depth::k8, 48, 32);
    World output(Depth::k8, 48, 32);
    ASSERT_EQ(RenderAtDepth(*host, input, output), PF_Err_NONE);

    // The default centre is the layer's middle: buffer (24, 16), units (96, 32); the
    // farthest corner of the 192 x 64 unit layer is (192, 64) or (0, 0).
    const double cx = 96, cy = 32, r = std::hypot(96.0, 32.0);
    PulseProfile prof;
    ASSERT_EQ(BuildProfile(*host, r, 1.0, 1.0, false, ProfileDepth::k8, prof), PF_Err_NONE);
    // The radius spans r * (sx + sy) / 2 buffer pixels: 37 steps, held to 15 by time.
    EXPECT_EQ(prof.n, 15);
    // The gain counts the radius in full-resolution units, scaled by the mean of sx and sy.
    const double gain = ((r * 0.125) * 1.0) * ((sy + sx) * 0.5) * 0.01 / 65536.0;
    const auto& records = host->state().sample_records;
    ASSERT_EQ(records.size(), 48u * 32u);
    int mismatches = 0;
    for (const auto& rec : records) {
      const auto [x, y] = PixelOf(rec, output, sizeof(PF_Pixel8));
      const double px = x / sx, py = y / sy;
      const double dx = px - cx, dy = py - cy;
      const double e = std::sqrt(dx * dx + dy * dy) + 0.001;
      const double h = Interp(prof.p, e * prof.k);
      const double ux = dx / e, uy = dy / e;
      bool ok = rec.x == static_cast<PF_Fixed>((h * ux + px) * sx * 65536) &&
                rec.y == static_cast<PF_Fixed>((h * uy + py) * sy * 65536);
      if (quality == PF_Quality_HI) {
        const double v = std::clamp(Interp(prof.p, (e + 1) * prof.k) - h, -64.0, 64.0);
        ok = ok && rec.x_radius == static_cast<PF_Fixed>(std::fabs(v * ux) * sx * 65536 + 32768) &&
             rec.y_radius == static_cast<PF_Fixed>(std::fabs(v * uy) * sy * 65536 + 32768);
      }
      mismatches += !ok;
    }
    EXPECT_EQ(mismatches, 0) << "quality " << quality
                             << (inline_suite ? ", runs" : ", a call a pixel");
    // And the profile's scale: the smoothing spreads a step of 100 but keeps its total,
    // the step times the gain (all but a sliver that runs past the table).
    double total = 0;
    for (int j = 0; j <= prof.n + 3; ++j) total += prof.p[j];
    EXPECT_NEAR(total, 100.0 * 65536 * gain, 1e-6 * 100.0 * 65536 * gain);
  }
}

TEST(ZeroShortCutPixels, EveryPixelSamplesItsOwnPositionAfterTheCopy) {
  for (PF_Quality quality : {PF_Quality_LO, PF_Quality_HI}) {
    for (Depth depth : {Depth::k8, Depth::k16, Depth::kFloat}) {
      for (bool inline_suite : {false, true}) {
        auto host = MakeRenderHost(12, 9);
        host->settings().inline_suite = inline_suite;
        host->settings().quality = quality;
        host->SetValue(PARAM_AMPLITUDE, 0);
        host->state().record_samples = true;
        World input = MakeWorld(depth, 12, 9);
        World output(depth, 12, 9);
        ASSERT_EQ(RenderAtDepth(*host, input, output), PF_Err_NONE);
        const auto& records = host->state().sample_records;
        ASSERT_EQ(records.size(), 12u * 9u);
        int mismatches = 0;
        for (const auto& rec : records) {
          const auto [x, y] = PixelOf(rec, output, hostsim::PixelSize(depth));
          mismatches += rec.x != (x << 16) || rec.y != (y << 16) ||
                        (quality == PF_Quality_HI &&
                         (rec.x_radius != 32768 || rec.y_radius != 32768 || rec.area != 65536));
        }
        EXPECT_EQ(mismatches, 0) << "quality " << quality << " depth " << hostsim::DepthBits(depth)
                                 << (inline_suite ? ", runs" : ", a call a pixel");
      }
    }
  }
}

}  // namespace

// Runs of pixels: every kernel gives each pixel the bits of the one-pixel arithmetic, and
// the per-pixel functions find the right run whatever the order and the thread.
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "render/pixel_functions.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A profile with structure everywhere: a wave on a ramp, so that neighbouring
// positions differ and both lookups of a pixel matter.
std::vector<double> Wave(double scale, int n = 64) {
  std::vector<double> v(n);
  for (int j = 0; j < n; ++j) v[j] = scale * (std::sin(j * 0.7) + 0.05 * j);
  return v;
}

struct Geometry {
  const char* name;
  double cxo, cyo, k;
  std::vector<double> table;
  double inv_sx, inv_sy, fix_sx, fix_sy, off_x, off_y;

  PixelGeometry Get() const {
    PixelGeometry g{};
    g.cxo = cxo;
    g.cyo = cyo;
    g.k = k;
    g.profile = ProfileView{table.data(), static_cast<int>(table.size()) - 1};
    g.inv_sx = inv_sx;
    g.inv_sy = inv_sy;
    g.fix_sx = fix_sx;
    g.fix_sy = fix_sy;
    g.off_x = off_x;
    g.off_y = off_y;
    return g;
  }
};

std::vector<Geometry> Geometries() {
  std::vector<double> holes = Wave(3.0);
  holes[5] = kNaN;
  holes[9] = kInf;
  holes[10] = -kInf;
  return {
      {"full resolution", 40.3, 30.7, 0.37, Wave(4.0), 1, 1, 65536, 65536, 0, 0},
      {"half resolution, wide pixels, shifted output", 97.0, 31.5, 0.21, Wave(9.0), 4, 2, 16384,
       32768, -3.5, 7.25},
      {"scales and offsets of no exact binary value", 61.7, 17.3, 0.33, Wave(7.0), 1.0 / 3,
       0.7, 65536.0 * 3, 65536.0 / 0.7, 0.3, -0.1},
      {"steep profile: the box is held to 64 pixels", 10, 10, 0.9, Wave(400.0), 1, 1, 65536,
       65536, 0, 0},
      {"huge profile: source points saturate", 5, 5, 0.5, Wave(1e12), 1, 1, 65536, 65536, 0, 0},
      {"profile with NaN and infinities", 12, 3, 0.8, holes, 1, 1, 65536, 65536, 0, 0},
      {"centre not a number", kNaN, 4, 0.5, Wave(2.0), 1, 1, 65536, 65536, 0, 0},
      {"positions far beyond the table", 0, 0, 900.0, Wave(2.0), 1, 1, 65536, 65536, 0, 0},
      {"pixel on the centre", 8, 6, 0.5, Wave(2.0), 1, 1, 65536, 65536, 0, 0},
  };
}

// Rows and run starts, including negative ones (a host iterating outside the input)
// and the last runs below the largest 32-bit x.
const A_long kRunRows[] = {0, 6, 7, -3, 1079, 100000};
const A_long kRunStarts[] = {0, 4, 8, 37, -8, 1913, INT_MAX - 31, INT_MAX - 2};

template <class Pixel>
bool SamePixel(const Pixel& a, const Pixel& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The pixels of a run that exist: up to the largest 32-bit x.
uint32_t Valid(A_long x0, uint32_t n) {
  return static_cast<uint32_t>(std::min<int64_t>(n, int64_t{INT_MAX} - x0 + 1));
}

template <class Pixel>
std::vector<std::pair<std::string, RunKernels<Pixel>>> KernelSets() {
  std::vector<std::pair<std::string, RunKernels<Pixel>>> sets = {{"scalar", ScalarRunKernels<Pixel>()}};
  if (HaveAvx2Runs()) sets.push_back({"AVX2", Avx2RunKernels<Pixel>()});
  return sets;
}

TEST(PixelRuns, EveryKernelGivesEachPixelTheOnePixelArithmetic) {
  if (!HaveAvx2Runs()) std::printf("this processor has no AVX2: the scalar kernels alone\n");
  for (const Geometry& geo : Geometries()) {
    const PixelGeometry g = geo.Get();
    for (const auto& [kernel, k] : KernelSets<PF_Pixel8>()) {
      int mismatches = 0;
      for (A_long y : kRunRows) {
        for (A_long x0 : kRunStarts) {
          DraftRun draft{};
          BestRun best{};
          k.draft(g, x0, y, kRunPixels, draft);
          k.best(g, x0, y, kRunPixels, best);
          for (uint32_t i = 0; i < Valid(x0, kRunPixels); ++i) {
            const double px = static_cast<double>(x0 + static_cast<A_long>(i)) * g.inv_sx;
            const double py = y * g.inv_sy;
            const PixelPlace low = PlaceOf<false>(g, px, py);
            const PixelPlace high = PlaceOf<true>(g, px, py);
            mismatches += draft.xs[i] != low.x || draft.ys[i] != low.y;
            mismatches += best.xs[i] != high.x || best.ys[i] != high.y ||
                          best.x_radius[i] != high.x_radius || best.y_radius[i] != high.y_radius ||
                          best.area[i] != BoxArea(high.x_radius, high.y_radius);
          }
        }
      }
      EXPECT_EQ(mismatches, 0) << geo.name << ", " << kernel << " kernels";
    }
  }
}

template <class Pixel>
int BumpMismatches(const PixelGeometry& g, const RunKernels<Pixel>& k) {
  int mismatches = 0;
  for (A_long y : kRunRows) {
    for (A_long x0 : kRunStarts) {
      BumpRun<Pixel> run{};
      k.bump(g, x0, y, kRunPixels, run);
      for (uint32_t i = 0; i < Valid(x0, kRunPixels); ++i) {
        const double px = static_cast<double>(x0 + static_cast<A_long>(i)) * g.inv_sx;
        mismatches += !SamePixel(run.grey[i], BumpGrey<Pixel>(BumpLevel(g, px, y * g.inv_sy)));
      }
    }
  }
  return mismatches;
}

TEST(PixelRuns, EveryBumpKernelGivesEachPixelItsGrey) {
  for (const Geometry& geo : Geometries()) {
    // Levels around each depth's full scale, so that the greys clamp at both ends.
    for (double scale : {0.004, 1.0, 200.0, 20000.0}) {
      Geometry scaled = geo;
      for (double& v : scaled.table) v *= scale;
      const PixelGeometry g = scaled.Get();
      for (const auto& [kernel, k] : KernelSets<PF_Pixel8>()) {
        EXPECT_EQ(BumpMismatches(g, k), 0) << geo.name << " x " << scale << ", 8 bits, " << kernel;
      }
      for (const auto& [kernel, k] : KernelSets<PF_Pixel16>()) {
        EXPECT_EQ(BumpMismatches(g, k), 0) << geo.name << " x " << scale << ", 16 bits, " << kernel;
      }
      for (const auto& [kernel, k] : KernelSets<PF_PixelFloat>()) {
        EXPECT_EQ(BumpMismatches(g, k), 0) << geo.name << " x " << scale << ", float, " << kernel;
      }
    }
  }
}

TEST(PixelRuns, TheAvx2LookupInterpolatesAsTheScalarOne) {
  if (!HaveAvx2Runs()) GTEST_SKIP() << "no AVX2 here";
  // Positions on and between entries, at both ends, beyond them, and not a number: the
  // bump kernel at k = 1 with the centre on the pixel's row looks up its distance.
  std::vector<double> table = Wave(5.0, 12);
  PixelGeometry g{};
  g.k = 1.0;
  g.profile = ProfileView{table.data(), 11};
  g.inv_sx = g.inv_sy = 1.0;
  for (double cxo : {0.0, 0.5, -0.25, 10.75, 11.0, -40.0, kNaN}) {
    g.cxo = cxo;
    for (const auto& [kernel, k] : KernelSets<PF_PixelFloat>()) {
      BumpRun<PF_PixelFloat> run{};
      k.bump(g, 0, 0, 16, run);
      for (uint32_t i = 0; i < 16; ++i) {
        const double h = Lookup(g.profile, std::sqrt((i - cxo) * (i - cxo)));
        EXPECT_TRUE(SamePixel(run.grey[i], BumpGrey<PF_PixelFloat>(h)))
            << "centre " << cxo << " pixel " << i << ", " << kernel;
      }
    }
  }
}

// What the sampler was asked for each output pixel of a small frame.
struct Asked {
  PF_Fixed x, y, x_radius, y_radius, area;
  int calls;
};
constexpr A_long kW = 45, kH = 13;
Asked g_asked[kH][kW];  // each pixel written by the one call that samples it

template <bool kArea>
PF_Err Note(PF_ProgPtr, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb, PF_Pixel8* out) {
  const auto at = reinterpret_cast<uintptr_t>(out) / sizeof(PF_Pixel8);
  Asked& a = g_asked[at / kW][at % kW];
  a.x = x;
  a.y = y;
  a.x_radius = kArea ? pb->x_radius : 0;
  a.y_radius = kArea ? pb->y_radius : 0;
  a.area = kArea ? pb->area : 0;
  ++a.calls;
  return PF_Err_NONE;
}

// The output pointer a pixel is called with: its index, so the sampler knows which.
PF_Pixel8* Slot(A_long x, A_long y) {
  return reinterpret_cast<PF_Pixel8*>(static_cast<uintptr_t>(y * kW + x) * sizeof(PF_Pixel8));
}

struct Frame {
  std::vector<double> table = Wave(6.0);
  PixelContext<PF_Pixel8> pc{};

  Frame() {
    pc.cxo = 20.5;
    pc.cyo = 5.25;
    pc.k = 0.6;
    pc.profile = ProfileView{table.data(), static_cast<int>(table.size()) - 1};
    pc.inv_sx = pc.inv_sy = 1.0;
    pc.fix_sx = pc.fix_sy = 65536.0;
    pc.subpixel_sample = Note<false>;
    pc.area_sample = Note<true>;
    PrepareRuns(pc);
  }
};

enum class Order { kRows, kRightToLeft, kColumns, kScattered, kThreadsShareRows };

const struct {
  const char* name;
  Order order;
} kOrders[] = {{"row by row", Order::kRows},
               {"right to left", Order::kRightToLeft},
               {"column by column", Order::kColumns},
               {"scattered", Order::kScattered},
               {"four threads taking turns along each row", Order::kThreadsShareRows}};

// Every pixel once, in the order's sequence; pixel j of that sequence on thread j % 4
// when threads share the rows.
std::vector<std::pair<A_long, A_long>> Sequence(Order order) {
  std::vector<std::pair<A_long, A_long>> s;
  const A_long n = kW * kH;
  for (A_long j = 0; j < n; ++j) {
    switch (order) {
      case Order::kRows:
      case Order::kThreadsShareRows:
        s.push_back({j % kW, j / kW});
        break;
      case Order::kRightToLeft:
        s.push_back({kW - 1 - j % kW, j / kW});
        break;
      case Order::kColumns:
        s.push_back({j / kH, j % kH});
        break;
      case Order::kScattered: {
        const A_long p = static_cast<A_long>((static_cast<int64_t>(j) * 211) % n);  // 211 is prime to n
        s.push_back({p % kW, p / kW});
        break;
      }
    }
  }
  return s;
}

template <bool kHighQuality>
void Visit(Frame& f, Order order) {
  std::memset(g_asked, 0, sizeof g_asked);
  const auto seq = Sequence(order);
  const auto run = [&](size_t first, size_t step) {
    for (size_t j = first; j < seq.size(); j += step) {
      const auto [x, y] = seq[j];
      EXPECT_EQ((DisplacePixel<PF_Pixel8, kHighQuality>(&f.pc, x, y, nullptr, Slot(x, y))), PF_Err_NONE);
    }
  };
  if (order == Order::kThreadsShareRows) {
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 4; ++t) threads.emplace_back(run, t, 4);
    for (std::thread& t : threads) t.join();
  } else {
    run(0, 1);
  }
}

TEST(DisplacePixel, EveryOrderAndThreadSamplesEachPixelAtItsOwnPoint) {
  Frame f;
  for (bool high : {false, true}) {
    for (const auto& o : kOrders) {
      high ? Visit<true>(f, o.order) : Visit<false>(f, o.order);
      int mismatches = 0;
      for (A_long y = 0; y < kH; ++y) {
        for (A_long x = 0; x < kW; ++x) {
          const Asked& a = g_asked[y][x];
          const PixelPlace p = high ? PlaceOf<true>(f.pc, x, y) : PlaceOf<false>(f.pc, x, y);
          mismatches += a.calls != 1 || a.x != p.x || a.y != p.y;
          if (high) {
            mismatches += a.x_radius != p.x_radius || a.y_radius != p.y_radius ||
                          a.area != BoxArea(p.x_radius, p.y_radius);
          }
        }
      }
      EXPECT_EQ(mismatches, 0) << o.name << (high ? ", high quality" : ", low quality");
    }
  }
}

TEST(DisplacePixel, AThreadsRunsOfOneFrameAreNotAnothersEvenAtTheSameAddress) {
  // Two frames in turn on one thread at the same pixels, then a third made in the first
  // one's place: each pixel samples its own frame's point.
  Frame a, b;
  b.table = Wave(-11.0);
  b.pc.profile.p = b.table.data();
  b.pc.cxo = 3.0;
  PrepareRuns(b.pc);
  for (int pass = 0; pass < 3; ++pass) {
    if (pass == 2) {
      a.pc.k = 0.1;
      PrepareRuns(a.pc);
    }
    for (A_long x = 10; x < 30; ++x) {
      for (Frame* f : {&a, &b}) {
        std::memset(g_asked, 0, sizeof g_asked);
        ASSERT_EQ((DisplacePixel<PF_Pixel8, false>(&f->pc, x, 4, nullptr, Slot(x, 4))), PF_Err_NONE);
        const PixelPlace p = PlaceOf<false>(f->pc, x, 4);
        EXPECT_EQ(g_asked[4][x].x, p.x) << "pass " << pass << " x " << x;
        EXPECT_EQ(g_asked[4][x].y, p.y) << "pass " << pass << " x " << x;
      }
    }
  }
}

TEST(BumpPixel, EveryOrderAndThreadWritesEachPixelsGrey) {
  std::vector<double> table = Wave(90.0);
  PixelContext<PF_Pixel16> pc{};
  pc.cxo = 14.0;
  pc.cyo = 2.5;
  pc.k = 0.7;
  pc.profile = ProfileView{table.data(), static_cast<int>(table.size()) - 1};
  pc.inv_sx = pc.inv_sy = 1.0;
  for (const auto& o : kOrders) {
    PrepareRuns(pc);
    std::vector<PF_Pixel16> out(kW * kH);
    const auto seq = Sequence(o.order);
    const auto run = [&](size_t first, size_t step) {
      for (size_t j = first; j < seq.size(); j += step) {
        const auto [x, y] = seq[j];
        BumpPixel16(&pc, x, y, nullptr, &out[y * kW + x]);
      }
    };
    if (o.order == Order::kThreadsShareRows) {
      std::vector<std::thread> threads;
      for (size_t t = 0; t < 4; ++t) threads.emplace_back(run, t, 4);
      for (std::thread& t : threads) t.join();
    } else {
      run(0, 1);
    }
    int mismatches = 0;
    for (A_long y = 0; y < kH; ++y) {
      for (A_long x = 0; x < kW; ++x) {
        mismatches += !SamePixel(out[y * kW + x], BumpGrey<PF_Pixel16>(BumpLevel(pc, x, y)));
      }
    }
    EXPECT_EQ(mismatches, 0) << o.name;
  }
}

}  // namespace

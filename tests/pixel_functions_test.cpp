// The per-pixel functions on a hand-made frame record, with a sampler that notes what
// it was asked.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "render/pixel_functions.h"

namespace {

struct Asked {
  PF_Fixed x, y;
  PF_SampPB block;
  bool area;
};
thread_local Asked t_asked;

template <class Pixel>
PF_Err NoteSubpixel(PF_ProgPtr, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb, Pixel*) {
  t_asked = {x, y, *pb, false};
  return PF_Err_NONE;
}
template <class Pixel>
PF_Err NoteArea(PF_ProgPtr, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb, Pixel*) {
  t_asked = {x, y, *pb, true};
  return PF_Err_NONE;
}

// A frame at full resolution with square pixels, centre (cx, cy), k = 1 position per
// unit, and a profile of the given values.
struct Frame {
  std::vector<double> table;
  PixelContext<PF_Pixel8> pc{};

  Frame(double cx, double cy, std::vector<double> values) : table(std::move(values)) {
    pc.cxo = cx;
    pc.cyo = cy;
    pc.k = 1.0;
    pc.profile = ProfileView{table.data(), static_cast<int>(table.size()) - 1};
    pc.inv_sx = pc.inv_sy = 1.0;
    pc.fix_sx = pc.fix_sy = 65536.0;
    pc.subpixel_sample = NoteSubpixel<PF_Pixel8>;
    pc.area_sample = NoteArea<PF_Pixel8>;
    PrepareRuns(pc);
  }
  // A profile of slope s per unit of distance.
  static std::vector<double> Slope(double s, int n = 200) {
    std::vector<double> v(n);
    for (int j = 0; j < n; ++j) v[j] = s * j;
    return v;
  }
  Asked Displace(A_long x, A_long y, bool high) {
    PF_Pixel8 out{};
    const PF_Err err = high ? DisplacePixel<PF_Pixel8, true>(&pc, x, y, nullptr, &out)
                            : DisplacePixel<PF_Pixel8, false>(&pc, x, y, nullptr, &out);
    EXPECT_EQ(err, PF_Err_NONE);
    return t_asked;
  }
};

TEST(DisplacePixel, TheCentrePixelSamplesItselfWhateverTheProfile) {
  Frame f(40, 30, std::vector<double>(50, 7.5));
  for (bool high : {false, true}) {
    const Asked a = f.Displace(40, 30, high);
    EXPECT_EQ(a.x, 40 << 16);
    EXPECT_EQ(a.y, 30 << 16);
    EXPECT_EQ(a.area, high);
    if (high) {  // no direction, so no stretch: one pixel
      EXPECT_EQ(a.block.x_radius, 32768);
      EXPECT_EQ(a.block.y_radius, 32768);
      EXPECT_EQ(a.block.area, 65536);
    }
  }
  Frame steep(40, 30, Frame::Slope(500.0));
  const Asked a = steep.Displace(40, 30, true);
  EXPECT_EQ(a.block.area, 65536);
}

TEST(DisplacePixel, MovesTheSourcePointAlongTheRayByTheProfile) {
  Frame f(50, 20, std::vector<double>(50, 3.0));
  const Asked a = f.Displace(60, 20, false);  // 10 units right of the centre
  EXPECT_EQ(a.x, static_cast<PF_Fixed>((60 + 3.0 * 10 / 10.001) * 65536));
  EXPECT_EQ(a.y, 20 << 16);
  EXPECT_NEAR(a.x / 65536.0 - 50, 12.9997, 1e-4);
  // Inward when h is negative, on the diagonal both coordinates move.
  Frame g(50, 50, std::vector<double>(50, -2.0));
  const Asked b = g.Displace(53, 54, false);
  const double w = 1 / (5.0 + 0.001);
  EXPECT_EQ(b.x, static_cast<PF_Fixed>((53 - 2.0 * 3 * w) * 65536));
  EXPECT_EQ(b.y, static_cast<PF_Fixed>((54 - 2.0 * 4 * w) * 65536));
}

TEST(DisplacePixel, HighQualityBoxFollowsTheProfilesSlope) {
  const double ux = 10 / 10.001;  // 10 units right of the centre
  const double d = std::sqrt(50.0);  // 5, 5 off the centre
  const double uxy = 5 / (d + 0.001);
  struct Case {
    const char* name;
    double slope;
    A_long dx, dy;
    PF_Fixed x_radius, y_radius, area;
  } cases[] = {
      {"flat profile", 0.0, 10, 0, 32768, 32768, 65536},
      {"half a pixel of stretch across", (0.5 + 1e-9) / ux, 10, 0, 65536, 32768, 131072},
      {"half a pixel both ways", (0.5 + 1e-9) / uxy, 5, 5, 65536, 65536, 262144},
      // The slope is held to 64: the box stays under 64.5 pixels.
      {"steep profile", 300.0, 10, 0, static_cast<PF_Fixed>(64 * ux * 65536 + 32768), 32768,
       static_cast<PF_Fixed>(((int64_t(64 * ux * 65536 + 32768) * 32768) >> 16) * 4)},
      {"steep falling profile", -300.0, 10, 0, static_cast<PF_Fixed>(64 * ux * 65536 + 32768),
       32768, static_cast<PF_Fixed>(((int64_t(64 * ux * 65536 + 32768) * 32768) >> 16) * 4)},
  };
  for (const Case& c : cases) {
    Frame f(100, 100, Frame::Slope(c.slope, 400));
    const Asked a = f.Displace(100 + c.dx, 100 + c.dy, true);
    EXPECT_TRUE(a.area) << c.name;
    EXPECT_EQ(a.block.x_radius, c.x_radius) << c.name;
    EXPECT_EQ(a.block.y_radius, c.y_radius) << c.name;
    EXPECT_EQ(a.block.area, c.area) << c.name;
    EXPECT_LT(a.block.x_radius, 64.5 * 65536) << c.name;
  }
}

TEST(DisplacePixel, TheSharedBlockIsNeverWritten) {
  Frame f(10, 10, Frame::Slope(2.0));
  f.pc.samp.x_radius = 11;
  f.Displace(15, 12, true);
  EXPECT_EQ(f.pc.samp.x_radius, 11);
  EXPECT_EQ(f.pc.samp.area, 0);
}

TEST(DisplacePixel, ExtremeProfilesSaturateTheSourcePoint) {
  Frame f(0, 0, std::vector<double>(20, 1e12));
  Asked a = f.Displace(3, 0, false);
  EXPECT_EQ(a.x, std::numeric_limits<int32_t>::max());
  Frame g(0, 0, std::vector<double>(20, -1e12));
  a = g.Displace(3, 0, false);
  EXPECT_EQ(a.x, std::numeric_limits<int32_t>::min());
}

TEST(Lookup, InterpolatesAndStaysInsideTheTable) {
  const std::vector<double> v = {0.0, 10.0, 20.0, 40.0};
  const ProfileView p{v.data(), 3};
  const struct {
    double u, expected;
  } cases[] = {{0, 0},   {0.5, 5}, {1, 10},   {2.25, 25}, {3, 40},
               {3.5, 40}, {1e9, 40}, {-1, 0}, {std::nan(""), 0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(Lookup(p, c.u), c.expected) << c.u;
}

template <class Pixel, class Func>
Pixel Bump(Func f, double h) {
  std::vector<double> table(8, h);
  PixelContext<Pixel> pc{};
  pc.k = 1.0;
  pc.profile = ProfileView{table.data(), 7};
  pc.inv_sx = pc.inv_sy = 1.0;
  PrepareRuns(pc);
  Pixel out{};
  EXPECT_EQ(f(&pc, 1, 1, nullptr, &out), PF_Err_NONE);
  return out;
}

TEST(BumpPixel, WritesTheProfileAsGreyAroundMidGrey) {
  const struct {
    double h;
    int c;
  } eight[] = {{0, 127}, {200, 255}, {-200, 0}, {127.5, 255}, {-127.5, 0}, {10.9, 138},
               {std::nan(""), 0}};
  for (const auto& c : eight) {
    const PF_Pixel8 p = Bump<PF_Pixel8>(BumpPixel8, c.h);
    EXPECT_EQ(p.alpha, c.c) << c.h;
    EXPECT_EQ(p.red, c.c) << c.h;
    EXPECT_EQ(p.green, c.c) << c.h;
    EXPECT_EQ(p.blue, c.c) << c.h;
  }
  const struct {
    double h;
    int c;
  } sixteen[] = {{0, 16384}, {16384, 32768}, {20000, 32768}, {-16384, 0}, {-0.5, 16383},
                 {std::nan(""), 0}};
  for (const auto& c : sixteen) {
    const PF_Pixel16 p = Bump<PF_Pixel16>(BumpPixel16, c.h);
    EXPECT_EQ(p.alpha, c.c) << c.h;
    EXPECT_EQ(p.blue, c.c) << c.h;
  }
  const struct {
    double h;
    float alpha, colour;
  } floats[] = {{0.75, 1.0f, 1.25f}, {-0.75, 0.0f, -0.25f}, {0.0, 0.5f, 0.5f}, {0.5, 1.0f, 1.0f}};
  for (const auto& c : floats) {
    const PF_PixelFloat p = Bump<PF_PixelFloat>(BumpPixelFloat, c.h);
    EXPECT_FLOAT_EQ(p.alpha, c.alpha) << c.h;
    EXPECT_FLOAT_EQ(p.red, c.colour) << c.h;
    EXPECT_FLOAT_EQ(p.green, c.colour) << c.h;
    EXPECT_FLOAT_EQ(p.blue, c.colour) << c.h;
  }
}

}  // namespace

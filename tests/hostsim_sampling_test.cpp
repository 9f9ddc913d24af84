// The stand-in host's samplers and iteration.
#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <thread>
#include <vector>

#include "hostsim/pixel_traits.h"
#include "render/depth_traits.h"
#include "render_support.h"
#include "sampling_support.h"

namespace {

using namespace undulor_test;
using hostsim::HostCall;

// Checks the host's point, bilinear and box samplers and its iterate callbacks by comparing their
// results with pixels worked out another way: the world's own pixels, brute-force box averages, or
// a one-thread run. Positions, radii and areas reach the samplers in 16.16 fixed point, and pixel
// x covers x - 0.5 to x + 0.5. Sampler tests choose a quality, fill a parameter block with world,
// radii and area, then sample. Iterate tests pass a callback and a refcon struct whose counters or
// written pixels show where the host went. Tests that vary the thread count build a new host for
// each count.
struct Sampling : ::testing::Test {
  // Declaration order matters here: state is a reference into the host and scope takes the address
  // of state, so the host is built first and destroyed last.
  std::unique_ptr<hostsim::Host> host = MakeRenderHost(8, 8);
  hostsim::HostState& state = host->state();
  hostsim::CurrentHostScope scope{&state};

  // Looks the suite up by the name SuiteInfo holds for its type, at version 1. EXPECT is used
  // because ASSERT returns without a value and so can't stand in a function that returns a
  // reference.
  template <class Suite>
  const Suite& Get() {
    const void* s = nullptr;
    EXPECT_EQ(state.basic.AcquireSuite(SuiteInfo<Suite>::kName, 1, &s), 0);
    return *static_cast<const Suite*>(s);
  }
  // The setting is written before the refresh, so that the refreshed in_data is built from the new
  // quality. Changing host->settings() alone would leave that step undone.
  void SetQuality(PF_Quality q) {
    host->settings().quality = q;
    state.RefreshInData();
  }
};

PF_PixelFloat Opaque(float r, float g, float b) { return {1.0f, r, g, b}; }

TEST_F(Sampling, AnIntegerPositionReturnsThatPixelExactly) {
  World w = MakeWorld(Depth::k16, 5, 4, [](A_long x, A_long y, A_long, A_long) {
    // Alpha runs from 0 at (0, 0) to 7/8 at (4, 3), so the one fully transparent pixel is the
    // corner.
    return PF_PixelFloat{(x + y) / 8.0f, x / 5.0f, y / 4.0f, 0.3f};  // alpha varies
  });
  PF_SampPB pb{};
  pb.src = w.get();
  // A radius of 32768 is half a pixel, so the box is one pixel wide and high; centred on a whole
  // position it covers exactly that pixel, and the area of 65536 is 1.0 to match.
  pb.x_radius = pb.y_radius = 32768;
  pb.area = 65536;
  const auto& s16 = Get<PF_Sampling16Suite1>();
  for (PF_Quality q : {PF_Quality_LO, PF_Quality_HI}) {
    SetQuality(q);
    for (A_long y = 0; y < 4; ++y) {
      for (A_long x = 0; x < 5; ++x) {
        PF_Pixel16 a{}, b{};
        ASSERT_EQ(s16.subpixel_sample16(&state, x << 16, y << 16, &pb, &a), 0);
        ASSERT_EQ(s16.area_sample16(&state, x << 16, y << 16, &pb, &b), 0);
        const PF_Pixel16 p = w.At<PF_Pixel16>(x, y);
        EXPECT_EQ(a.alpha, p.alpha);
        EXPECT_EQ(a.red, p.red);
        EXPECT_EQ(b.alpha, p.alpha);
        // Colour is averaged by alpha weight, so with alpha 0 there is no weight to divide by and
        // the colour isn't compared. This skips (0, 0).
        if (p.alpha) {
          EXPECT_EQ(b.green, p.green);
        }
      }
    }
  }
}

TEST_F(Sampling, LowQualityTakesTheNearestPixelAndOutsideIsTransparent) {
  SetQuality(PF_Quality_LO);
  // Dividing by 255 makes the 8-bit red equal to the column number, so red tells which pixel was
  // taken.
  World w = MakeWorld(Depth::k8, 3, 1, [](A_long x, A_long, A_long, A_long) {
    return Opaque(x / 255.0f, 0, 0);
  });
  // The radii stay zero: at low quality area_sample is expected to take the same nearest pixel's
  // red as subpixel_sample, without averaging a box.
  PF_SampPB pb{};
  pb.src = w.get();
  pb.area = 65536;
  const auto& s8 = Get<PF_Sampling8Suite1>();
  // Nearest means floor(x + 0.5), with halves going up: 0.5 takes pixel 1 and -0.5 takes pixel 0,
  // while -0.51 gives -1 and 2.5 gives 3, both off a world three pixels wide.
  const struct {
    double x;
    int red, alpha;
  } cases[] = {{0.49, 0, 255}, {0.5, 1, 255}, {1.51, 2, 255}, {-0.49, 0, 255},
               {-0.5, 0, 255}, {-0.51, 0, 0}, {2.49, 2, 255}, {2.5, 0, 0}, {-1000, 0, 0}};
  for (const auto& c : cases) {
    PF_Pixel8 a{}, b{};
    s8.subpixel_sample(&state, Fix(c.x), 0, &pb, &a);
    s8.area_sample(&state, Fix(c.x), 0, &pb, &b);
    EXPECT_EQ(a.red, c.red) << c.x;
    EXPECT_EQ(a.alpha, c.alpha) << c.x;
    EXPECT_EQ(b.red, c.red) << c.x;
  }
}

TEST_F(Sampling, BilinearWeightsColourByAlpha) {
  SetQuality(PF_Quality_HI);
  World w(Depth::kFloat, 2, 1);
  w.At<PF_PixelFloat>(0, 0) = {1.0f, 0.8f, 0.2f, 0.4f};
  w.At<PF_PixelFloat>(1, 0) = {0.0f, 0.0f, 1.0f, 1.0f};  // transparent: its colour counts for nothing
  // The pixels were written straight through At, so the change is announced by hand.
  w.MarkChanged();
  PF_SampPB pb{};
  pb.src = w.get();
  PF_PixelFloat out{};
  ASSERT_EQ(Get<PF_SamplingFloatSuite1>().subpixel_sample_float(&state, Fix(0.5), 0, &pb, &out), 0);
  // Both pixels weigh 0.5, so alpha is 0.5 * 1 + 0.5 * 0 = 0.5. Red is (0.5 * 1 * 0.8) / 0.5 =
  // 0.8; an average that ignored alpha would give 0.4, and 0.6 for green.
  EXPECT_FLOAT_EQ(out.alpha, 0.5f);
  EXPECT_FLOAT_EQ(out.red, 0.8f);
  EXPECT_FLOAT_EQ(out.green, 0.2f);
  // Three quarters of the way to the right of the last pixel is off the world.
  ASSERT_EQ(Get<PF_SamplingFloatSuite1>().subpixel_sample_float(&state, Fix(-0.25), 0, &pb, &out), 0);
  // At -0.25 the first pixel weighs 0.75 and the outside 0.25 with no alpha. Alpha drops to 0.75,
  // but blue stays 0.4 because it is divided by the alpha gathered.
  EXPECT_FLOAT_EQ(out.alpha, 0.75f);
  EXPECT_FLOAT_EQ(out.blue, 0.4f);
}

TEST_F(Sampling, AreaSampleAveragesTheBoxWithFractionalEdges) {
  SetQuality(PF_Quality_HI);
  World w = MakeWorld(Depth::kFloat, 9, 7, [](A_long x, A_long y, A_long, A_long) {
    // Alpha stays between 0.25 and 1, so a box that touches the world has a defined colour, and
    // the 0/1 checkerboard in blue makes a wrongly weighted edge pixel show.
    return PF_PixelFloat{0.25f + 0.75f * ((x * 3 + y) % 4) / 3.0f, x / 8.0f, y / 6.0f, ((x ^ y) & 1) * 1.0f};
  });
  const auto& sf = Get<PF_SamplingFloatSuite1>();
  // The boxes include one exact pixel, one across four pixels (x = 4.3 with radius 0.5 spans 3.8
  // to 4.8: 0.7 of pixel 4 and 0.3 of pixel 5), one over the bottom right corner, one wholly off
  // the left side (-5 to -1) and one larger than the world.
  const struct {
    double x, y, rx, ry;
  } cases[] = {{4, 3, 0.5, 0.5},    {4.3, 2.7, 0.5, 0.5}, {4, 3, 1, 1},         {2.2, 3.9, 1.7, 0.6},
               {0, 0, 2.5, 2.5},    {8.9, 6.5, 3, 1},     {-3, 3, 2, 2},        {4, 3, 20, 20},
               {1.123, 5.77, 0.51, 3.3}};
  for (const auto& c : cases) {
    const PF_SampPB pb = AreaBlock(w, c.rx, c.ry);
    PF_PixelFloat out{};
    ASSERT_EQ(sf.area_sample_float(&state, Fix(c.x), Fix(c.y), &pb, &out), 0);
    // The reference gets the position after rounding to fixed point and back. A value such as
    // 1.123 has no exact 16.16 form, and the unrounded number would describe a slightly different
    // box.
    const PF_PixelFloat e = BoxAverage(w, Fix(c.x) / 65536.0, Fix(c.y) / 65536.0, pb.x_radius / 65536.0,
                                       pb.y_radius / 65536.0, pb.area / 65536.0);
    EXPECT_NEAR(out.alpha, e.alpha, 1e-5) << c.x << "," << c.y;
    EXPECT_NEAR(out.red, e.red, 1e-5) << c.x << "," << c.y;
    EXPECT_NEAR(out.green, e.green, 1e-5) << c.x << "," << c.y;
    EXPECT_NEAR(out.blue, e.blue, 1e-5) << c.x << "," << c.y;
  }
}

// Large boxes of a wide world are summed from the tables of its tiles: the samples are
// the same at any thread count, bit for bit, also where a box straddles tiles, and stay
// the box average after the world changes.
TEST(AreaTable, AWideWorldSamplesTheSameAtAnyThreadCount) {
  const A_long w = 333, h = 19;  // room for five blocks of columns
  const auto pattern = [](A_long x, A_long y, A_long, A_long) {
    return PF_PixelFloat{0.2f + 0.8f * ((x + 2 * y) % 5) / 4.0f, (x % 37) / 9.0f - 1.5f,
                         y / 18.0f, ((x * y) % 11) / 10.0f};
  };
  World world = MakeWorld(Depth::kFloat, w, h, pattern);
  // The first box spans 63 to 64 and so takes half of column 63 and half of column 64, whose
  // shared edge is at 63.5. The one at (166, 9) reaches past all four sides and takes in the whole
  // world.
  const struct {
    double x, y, rx, ry;
  } cases[] = {{63.5, 9, 0.5, 0.5},  {64.2, 4.4, 3.7, 2.2}, {130, 18, 12, 1},   {200.7, 0, 0.5, 9},
               {332, 10, 2, 2},      {0, 0, 1, 1},         {166, 9, 170, 10},  {265.9, 13.1, 0.6, 0.6}};
  // Holds the sixteen samples of the one-thread run, eight boxes in two passes. The single thread
  // must come first in the list of thread counts, as the later runs index into this.
  std::vector<PF_PixelFloat> first;
  for (unsigned threads : {1u, 3u, 8u}) {
    auto host = MakeRenderHost(8, 8, threads);
    hostsim::HostState& state = host->state();
    hostsim::CurrentHostScope scope(&state);
    state.RefreshInData();  // best quality: the box average
    const void* suite = nullptr;
    ASSERT_EQ(state.basic.AcquireSuite(kPFSamplingFloatSuite, 1, &suite), 0);
    const auto& sf = *static_cast<const PF_SamplingFloatSuite1*>(suite);
    for (int pass = 0; pass < 2; ++pass) {
      for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const PF_SampPB pb = AreaBlock(world, c.rx, c.ry);
        PF_PixelFloat out{};
        ASSERT_EQ(sf.area_sample_float(&state, Fix(c.x), Fix(c.y), &pb, &out), 0);
        // Matches the order of the push_back calls: box 2 of the second pass is 1 * 8 + 2 = 10.
        const size_t at = pass * std::size(cases) + i;
        if (threads == 1) {
          first.push_back(out);
          const PF_PixelFloat e = BoxAverage(world, Fix(c.x) / 65536.0, Fix(c.y) / 65536.0,
                                             pb.x_radius / 65536.0, pb.y_radius / 65536.0,
                                             pb.area / 65536.0);
          EXPECT_NEAR(out.alpha, e.alpha, 1e-5) << c.x << "," << c.y;
          EXPECT_NEAR(out.red, e.red, 1e-5) << c.x << "," << c.y;
          EXPECT_NEAR(out.blue, e.blue, 1e-5) << c.x << "," << c.y;
        } else {
          // Compares bytes, not values within a tolerance, so a different order of float additions
          // would fail. This also extends the brute-force check of the one-thread run to the other
          // thread counts.
          EXPECT_EQ(std::memcmp(&out, &first[at], sizeof out), 0)
              << c.x << "," << c.y << " threads " << threads << " pass " << pass;
        }
      }
      // The world changes: the table is summed again where it is.
      hostsim::FillWorld(world, [&](A_long x, A_long y) { return pattern(w - 1 - x, y, w, h); });
    }
    // Both passes end by filling in the mirrored pattern, so the original is put back here;
    // otherwise the next thread count would start its first pass on other pixels than the stored
    // samples came from.
    hostsim::FillWorld(world, [&](A_long x, A_long y) { return pattern(x, y, w, h); });
  }
}

TEST_F(Sampling, ABadPixelChangesOnlyTheBoxesThatHoldIt) {
  SetQuality(PF_Quality_HI);
  // Three tiles across and two down, bad pixels inside tiles and on their edges.
  const A_long kW = 150, kH = 90;
  const auto pattern = [](A_long x, A_long y, A_long, A_long) {
    return PF_PixelFloat{0.3f + 0.7f * ((x + 3 * y) % 7) / 6.0f, (x % 13) / 12.0f,
                         (y % 5) / 4.0f + 0.5f, ((x * y) % 9) / 8.0f};
  };
  World clean = MakeWorld(Depth::kFloat, kW, kH, pattern);
  World bad = MakeWorld(Depth::kFloat, kW, kH, pattern);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The last entry is finite, but beside 1e30 a float near 1 is lost to rounding. A box sum found
  // by subtracting totals that include it would come out wrong for neighbours that don't hold it.
  const struct {
    A_long x, y;
    PF_PixelFloat p;
  } bad_pixels[] = {{10, 7, {1, nan, 0.5f, 0.5f}},    {63, 20, {1, 0.5f, inf, 0.5f}},
                    {64, 64, {1, 0.5f, 0.5f, -inf}},  {100, 40, {nan, 0.5f, 0.5f, 0.5f}},
                    {149, 89, {inf, 0.1f, 0.1f, 0.1f}}, {120, 70, {1, 1e30f, 0.5f, 0.5f}}};
  for (const auto& b : bad_pixels) bad.At<PF_PixelFloat>(b.x, b.y) = b.p;
  // A transparent pixel counts for nothing, whatever its colour holds.
  bad.At<PF_PixelFloat>(30, 50) = {0, nan, inf, -inf};
  // The two worlds differ here on purpose, and boxes over this pixel are still compared. Zero
  // times NaN is NaN, so multiplying by alpha isn't enough to keep its colour out of the sum.
  clean.At<PF_PixelFloat>(30, 50) = {0, 0.25f, 0.25f, 0.25f};
  bad.MarkChanged();
  clean.MarkChanged();

  const auto& sf = Get<PF_SamplingFloatSuite1>();
  int checked = 0, mismatches = 0, held = 0;
  for (double r : kRadii) {
    for (double cy = -1.3; cy < kH + 1; cy += 2.7) {
      for (double cx = -0.6; cx < kW + 1; cx += 2.3) {
        const PF_SampPB pb_bad = AreaBlock(bad, r, r * 0.7);
        const PF_SampPB pb_clean = AreaBlock(clean, r, r * 0.7);
        bool holds = false;
        // Uses the rounded centre and the block's own radii, so the box judged here is the one the
        // sampler is given.
        for (const auto& b : bad_pixels) holds = holds || Holds(Fix(cx) / 65536.0, Fix(cy) / 65536.0, pb_bad, b.x, b.y);
        PF_PixelFloat out{}, expected{};
        ASSERT_EQ(sf.area_sample_float(&state, Fix(cx), Fix(cy), &pb_bad, &out), 0);
        // The call must succeed on such a box, but its value is left open; it is just counted.
        if (holds) {
          ++held;
          continue;
        }
        ASSERT_EQ(sf.area_sample_float(&state, Fix(cx), Fix(cy), &pb_clean, &expected), 0);
        const PF_PixelFloat brute = NearBoxAverage(clean, Fix(cx) / 65536.0, Fix(cy) / 65536.0, pb_clean);
        ++checked;
        // Rounding can lift the plain average of alpha a little above 1, so the reference is
        // capped before comparing.
        const float channels[][3] = {{out.alpha, expected.alpha, std::min(brute.alpha, 1.0f)},
                                     {out.red, expected.red, brute.red},
                                     {out.green, expected.green, brute.green},
                                     {out.blue, expected.blue, brute.blue}};
        for (const auto& c : channels) {
          // Written as not-within instead of greater-than because comparisons with NaN are false:
          // a NaN that leaked into a clean box counts as a mismatch. Channels are counted, so one
          // box can add up to four.
          mismatches += !(std::fabs(c[0] - c[1]) <= 1e-6f) || !(std::fabs(c[0] - c[2]) <= 1e-5f);
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << "of " << checked << " boxes holding no bad pixel";
  // These two floors keep the test from passing emptily, should changed radii or steps leave
  // almost no boxes of one kind.
  EXPECT_GT(held, 50) << "boxes that hold one";
  EXPECT_GT(checked, 5000);
}

TEST_F(Sampling, AnAverageOfAlphaInZeroToOneStaysThere) {
  SetQuality(PF_Quality_HI);
  // Opaque, and alpha everywhere between: boxes inside, astride the edge and mostly
  // outside, at every size. Full alpha averages to full alpha exactly inside.
  for (Depth depth : {Depth::kFloat, Depth::k16, Depth::k8}) {
    for (bool opaque : {true, false}) {
      World w = MakeWorld(depth, 140, 70, [](A_long x, A_long y, A_long, A_long) {
        return PF_PixelFloat{1.0f, x / 140.0f, y / 70.0f, 0.5f};
      });
      if (!opaque) {
        hostsim::FillWorld(w, [](A_long x, A_long y) {
          // Alpha takes the eleven steps 0, 0.1 and so on up to 1.
          return PF_PixelFloat{((x * 7 + y * 3) % 11) / 10.0f, 0.5f, 0.5f, 0.5f};
        });
      }
      int outside_range = 0, short_of_full = 0;
      for (double r : kRadii) {
        for (double cy = -3.1; cy < 74; cy += 3.3) {
          for (double cx = -2.2; cx < 143; cx += 3.1) {
            const PF_SampPB pb = AreaBlock(w, r * 1.13, r);
            PF_PixelFloat unit{};
            // The generic lambda is called with a pixel of the depth's type, from which it finds
            // the suite and sampler. ASSERT inside it leaves just the lambda, so the loops carry
            // on after a failure.
            hostsim::WithPixelType(depth, [&](auto pixel) {
              using Pixel = decltype(pixel);
              using Suite = typename DepthTraits<Pixel>::SamplingSuite;
              Pixel out{};
              ASSERT_EQ(DepthTraits<Pixel>::Area(Get<Suite>())(&state, Fix(cx), Fix(cy), &pb, &out), 0);
              unit = hostsim::ToUnit(out);
            });
            // The negated form also counts a NaN alpha as out of range.
            outside_range += !(unit.alpha >= 0.0f && unit.alpha <= 1.0f);
            // The world's pixels cover -0.5 to 139.5 across and -0.5 to 69.5 down. With r = 1 the
            // half width is 1.13, so a box at cx = 0.9 starts at -0.23 and is inside horizontally.
            const bool inside = cx - r * 1.13 > -0.5 && cx + r * 1.13 < 139.5 && cy - r > -0.5 && cy + r < 69.5;
            // Compared exactly: a sum a single rounding step under 1 would make an opaque layer
            // slightly see-through.
            short_of_full += opaque && inside && unit.alpha != 1.0f;
          }
        }
      }
      EXPECT_EQ(outside_range, 0) << hostsim::DepthBits(depth) << " bits, opaque " << opaque;
      EXPECT_EQ(short_of_full, 0) << hostsim::DepthBits(depth) << " bits";
    }
  }
}

// Each output pixel averages a box of some pixels across, somewhere in a world of many
// tiles: the host's threads claim and sum the tiles as their boxes first reach them.
struct LargeBoxes {
  const World* input;
  const PF_SamplingFloatSuite1* suite;
  // Handed to the sampler as its first argument; the test stores the address of the host state
  // here.
  PF_ProgPtr effect_ref;
};

// The box depends on x and y alone, so it doesn't matter which thread takes a pixel. Radii run
// from 3.5 to 7.5 across and 2.25 to 4.25 down, and the centres of a 104 x 66 output spread over
// the whole 300 x 200 input, up to about (299, 200.8).
PF_Err SampleLargeBox(void* refcon, A_long x, A_long y, PF_PixelFloat*, PF_PixelFloat* out) {
  const auto& l = *static_cast<const LargeBoxes*>(refcon);
  const PF_SampPB pb = AreaBlock(*l.input, 3.5 + x % 5, 2.25 + y % 3);
  return l.suite->area_sample_float(l.effect_ref, Fix(x * 2.9 + 0.3), Fix(y * 3.1 - 0.7), &pb, out);
}

TEST(AreaTable, TilesSummedByManyThreadsAtOnceGiveTheSameSamples) {
  World input = MakeWorld(Depth::kFloat, 300, 200);
  World one(Depth::kFloat, 104, 66), many(Depth::kFloat, 104, 66);
  for (unsigned threads : {1u, 7u}) {
    auto host = MakeRenderHost(8, 8, threads);
    hostsim::HostState& state = host->state();
    hostsim::CurrentHostScope scope(&state);
    state.RefreshInData();
    const void* sampling = nullptr;
    const void* iteration = nullptr;
    ASSERT_EQ(state.basic.AcquireSuite(kPFSamplingFloatSuite, 1, &sampling), 0);
    ASSERT_EQ(state.basic.AcquireSuite(kPFIterateFloatSuite, 1, &iteration), 0);
    // Without this the second round could reuse tables summed by the first round's single thread,
    // and the summing by seven threads would go untested.
    input.MarkChanged();  // every tile summed anew
    LargeBoxes l{&input, static_cast<const PF_SamplingFloatSuite1*>(sampling), &state};
    World& out = threads == 1 ? one : many;
    ASSERT_EQ(static_cast<const PF_iterateFloatSuite1*>(iteration)->iterate(
                  &state.in_data, 0, 66, nullptr, nullptr, &l, SampleLargeBox, out.get()),
              PF_Err_NONE);
    state.basic.ReleaseSuite(kPFSamplingFloatSuite, 1);
    state.basic.ReleaseSuite(kPFIterateFloatSuite, 1);
  }
  EXPECT_TRUE(SameWorld(one, many));
  // Two blank worlds would also be equal, so one pixel from the middle is checked for content.
  const PF_PixelFloat p = one.At<PF_PixelFloat>(50, 30);
  EXPECT_GT(p.alpha, 0.0f) << "the boxes read the world";
}

TEST_F(Sampling, AreaSampleFollowsChangesToTheWorldAndRefusesNoArea) {
  SetQuality(PF_Quality_HI);
  World w = MakeWorld(Depth::k8, 4, 4, [](A_long, A_long, A_long, A_long) { return Opaque(0, 0, 0); });
  PF_SampPB pb{};
  pb.src = w.get();
  pb.x_radius = pb.y_radius = 65536;
  // A radius of 1 makes a 2 x 2 box, hence an area of 4. Centred on (2, 2) it lies inside the
  // world, so white pixels average to full red.
  pb.area = 4 * 65536;
  const auto& s8 = Get<PF_Sampling8Suite1>();
  PF_Pixel8 out{};
  ASSERT_EQ(s8.area_sample(&state, 2 << 16, 2 << 16, &pb, &out), 0);
  EXPECT_EQ(out.red, 0);
  hostsim::FillWorld(w, [](A_long, A_long) { return Opaque(1, 1, 1); });
  ASSERT_EQ(s8.area_sample(&state, 2 << 16, 2 << 16, &pb, &out), 0);
  EXPECT_EQ(out.red, 255);  // the table was rebuilt
  // The area must be positive; zero and negative values are both refused with an error.
  pb.area = 0;
  EXPECT_EQ(s8.area_sample(&state, 0, 0, &pb, &out), PF_Err_BAD_CALLBACK_PARAM);
  pb.area = -5;
  EXPECT_EQ(s8.area_sample(&state, 0, 0, &pb, &out), PF_Err_BAD_CALLBACK_PARAM);
  // A world of another depth is refused.
  World w16(Depth::k16, 2, 2);
  pb.src = w16.get();
  // A valid area is put back so that the refusal below can come from the depth alone.
  pb.area = 65536;
  EXPECT_EQ(s8.subpixel_sample(&state, 0, 0, &pb, &out), PF_Err_BAD_CALLBACK_PARAM);
}

TEST_F(Sampling, SamplersFailOnTheChosenCallAndRecordWhatTheyWereAsked) {
  World w = MakeWorld(Depth::k8, 4, 4);
  PF_SampPB pb{};
  pb.src = w.get();
  pb.x_radius = 40000;
  pb.y_radius = 50000;
  // Deliberately unrelated to the radii, whose box would have another area: the record must hold
  // the number passed in, not one worked out from the radii.
  pb.area = 1234567;
  const auto& s8 = Get<PF_Sampling8Suite1>();
  state.record_samples = true;
  // The second area_sample call returns 42, and the calls before and after it succeed.
  host->faults().FailNth(HostCall::kAreaSample, 2, 42);
  PF_Pixel8 out{};
  EXPECT_EQ(s8.area_sample(&state, 100, 200, &pb, &out), 0);
  EXPECT_EQ(s8.area_sample(&state, 100, 200, &pb, &out), 42);
  EXPECT_EQ(s8.area_sample(&state, 300, 400, &pb, &out), 0);
  // Three calls leave two records because the failed one isn't recorded, so index 1 is the third
  // call, at (300, 400).
  ASSERT_EQ(state.sample_records.size(), 2u);
  EXPECT_EQ(state.sample_records[1].x, 300);
  EXPECT_EQ(state.sample_records[1].y, 400);
  EXPECT_EQ(state.sample_records[1].x_radius, 40000);
  EXPECT_EQ(state.sample_records[1].y_radius, 50000);
  EXPECT_EQ(state.sample_records[1].area, 1234567);
  EXPECT_EQ(state.sample_records[1].dst, &out);
}

struct Visit {
  // One counter per pixel in row order, atomic because several threads add to them. The array
  // belongs to the caller and must outlive the iteration.
  std::atomic<int>* counts;
  A_long width;
  // The pixel whose visit reports an error; -1 matches none.
  A_long fail_at_x, fail_at_y;
};

// Counts and writes before it reports the error, so the failing pixel is counted as visited too.
// Red carries the position, x + 100 * y, which fits 16 bits in both tests (at most 63 + 39900),
// and green shows that the source pixel passed in was the one at the same place.
PF_Err CountVisit(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out) {
  auto* v = static_cast<Visit*>(refcon);
  v->counts[y * v->width + x].fetch_add(1);
  out->red = static_cast<A_u_short>(x + 100 * y);
  if (in) out->green = in->green;
  return x == v->fail_at_x && y == v->fail_at_y ? 808 : PF_Err_NONE;
}

TEST(Iterate, VisitsTheClippedAreaOnceAtAnyThreadCount) {
  for (unsigned threads : {1u, 3u, 16u}) {
    auto host = MakeRenderHost(8, 8, threads);
    hostsim::HostState& state = host->state();
    state.RefreshInData();
    const A_long w = 130, h = 90;
    World dst(Depth::k16, w, h);
    World src = MakeWorld(Depth::k16, w, h);
    // Atomics can't be moved or copied, so the vector gets its full size at once; the counters
    // start at zero.
    std::vector<std::atomic<int>> counts(w * h);
    Visit v{counts.data(), w, -1, -1};
    const PF_Rect area = {-5, 10, 200, 70};  // beyond the world on the left and right
    ASSERT_EQ(state.utils.iterate16(&state.in_data, 0, 60, src.get(), &area, &v, CountVisit, dst.get()), 0);
    for (A_long y = 0; y < h; ++y) {
      for (A_long x = 0; x < w; ++x) {
        // Columns -5 to 200 are clipped to the world's 0 to 129, so whole rows are visited. The
        // bottom edge is exclusive: row 69 is visited, row 70 isn't.
        const int expected = (y >= 10 && y < 70) ? 1 : 0;
        ASSERT_EQ(counts[y * w + x].load(), expected) << x << "," << y << " threads " << threads;
        if (expected) {
          ASSERT_EQ(dst.At<PF_Pixel16>(x, y).red, x + 100 * y);
          ASSERT_EQ(dst.At<PF_Pixel16>(x, y).green, src.At<PF_Pixel16>(x, y).green);
        }
      }
    }
  }
}

TEST(Iterate, TheFirstErrorStopsTheRestAndAnAbortCancels) {
  for (unsigned threads : {1u, 4u}) {
    auto host = MakeRenderHost(8, 8, threads);
    hostsim::HostState& state = host->state();
    state.RefreshInData();
    const A_long w = 64, h = 400;
    World dst(Depth::k16, w, h);
    std::vector<std::atomic<int>> counts(w * h);
    Visit v{counts.data(), w, 3, 2};
    EXPECT_EQ(state.utils.iterate16(&state.in_data, 0, h, nullptr, nullptr, &v, CountVisit, dst.get()), 808);
    int visited = 0;
    for (auto& c : counts) visited += c.load();
    // Just an upper bound, since other threads may be in the middle of their work when the error
    // at (3, 2) appears.
    EXPECT_LT(visited, w * h) << "threads " << threads;

    host->RequestAbort(true);
    // The same Visit would still return 808 at (3, 2), so getting the cancel code shows that the
    // abort takes precedence.
    EXPECT_EQ(state.utils.iterate16(&state.in_data, 0, h, nullptr, nullptr, &v, CountVisit, dst.get()),
              PF_Interrupt_CANCEL);
    host->RequestAbort(false);
    // A world of the wrong depth is refused.
    World w8(Depth::k8, 4, 4);
    EXPECT_EQ(state.utils.iterate16(&state.in_data, 0, 4, nullptr, nullptr, &v, CountVisit, w8.get()),
              PF_Err_BAD_CALLBACK_PARAM);
  }
}

}  // namespace

namespace {

// A world of stale pixels that owes the host's clear.
World Stale(A_long w, A_long h) {
  World world = MakeWorld(Depth::k16, w, h);
  // Marked after the pixels are in place, so whatever the host neglects to clear still shows its
  // old content.
  hostsim::OweClear(*world.get());
  return world;
}

// Returns the error before writing, so the failing pixel itself must end up clear. Blue takes the
// source's red when there is a source, and 7 when there is none.
PF_Err WriteSeven(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out) {
  const auto* fail_at = static_cast<const A_long*>(refcon);
  if (x == fail_at[0] && y == fail_at[1]) return 5;
  *out = {7, 7, 7, in ? in->red : A_u_short{7}};
  return PF_Err_NONE;
}

TEST(Iterate, AWorldOwingItsClearIsClearedWhereTheIterationDoesNotWrite) {
  for (unsigned threads : {1u, 3u}) {
    auto host = MakeRenderHost(8, 8, threads);
    hostsim::HostState& state = host->state();
    state.RefreshInData();
    const PF_Rect area = {3, 2, 17, 40};
    const struct {
      const char* name;
      A_long fail_x, fail_y;
    } cases[] = {{"the whole area written", -1, -1}, {"stopped at (9, 20)", 9, 20}};
    for (const auto& c : cases) {
      World dst = Stale(20, 45);
      const A_long fail_at[2] = {c.fail_x, c.fail_y};
      // The refcon parameter is a plain void pointer, so the const is cast away; WriteSeven only
      // reads through it.
      const PF_Err err = state.utils.iterate16(&state.in_data, 0, 38, nullptr, &area,
                                               const_cast<A_long*>(fail_at), WriteSeven, dst.get());
      EXPECT_EQ(err, c.fail_x < 0 ? PF_Err_NONE : 5) << c.name;
      int stale = 0, written = 0;
      for (A_long y = 0; y < 45; ++y) {
        for (A_long x = 0; x < 20; ++x) {
          const PF_Pixel16 p = dst.At<PF_Pixel16>(x, y);
          const bool inside = x >= 3 && x < 17 && y >= 2 && y < 40;
          written += inside && p.alpha == 7;
          // A pixel passes if it is clear, or if it is a 7 inside the area. A 7 outside the area
          // counts as stale, as does any old pixel.
          stale += !(p.alpha == 0 && p.red == 0 && p.blue == 0) && !(inside && p.alpha == 7);
        }
      }
      EXPECT_EQ(stale, 0) << c.name << ", " << threads << " threads";
      if (c.fail_x < 0) {
        EXPECT_EQ(written, 14 * 38) << c.name;
      } else if (threads == 1) {
        // Rows 2 to 19 are 18 full rows of 14, and in row 20 columns 3 to 8 come before the
        // failing column 9: 252 + 6 = 258. With more threads the number written before the stop
        // varies, so it isn't checked.
        EXPECT_EQ(written, 14 * 18 + 6) << "the rows and pixels before the failing one";
      }
      // The debt is settled even when the iteration stopped on an error.
      EXPECT_FALSE(hostsim::InfoOf(dst.get())->clear_owed);
    }
    // A source that owes its clear is read as clear.
    World src = Stale(20, 45);
    World dst(Depth::k16, 20, 45);
    const A_long never[2] = {-1, -1};
    ASSERT_EQ(state.utils.iterate16(&state.in_data, 0, 45, src.get(), nullptr,
                                    const_cast<A_long*>(never), WriteSeven, dst.get()),
              PF_Err_NONE);
    // WriteSeven copied the source's red into blue, so 0 means the callback saw a cleared source
    // pixel; with no source it would be 7.
    EXPECT_EQ(dst.At<PF_Pixel16>(11, 30).blue, 0);
    EXPECT_EQ(src.At<PF_Pixel16>(11, 30).alpha, 0);
  }
}

}  // namespace

// Frame setup: scale factors, source bounds, radius, pixel format, zero short-cuts.
#include <cmath>

#include "render/frame_geometry.h"
#include "render/render_core.h"
#include "render_support.h"

namespace {

using namespace undulor_test;
using hostsim::HostCall;

PF_InData InDataWith(PF_RationalScale dx, PF_RationalScale dy, PF_RationalScale par) {
  PF_InData in{};
  in.downsample_x = dx;
  in.downsample_y = dy;
  in.pixel_aspect_ratio = par;
  return in;
}

TEST(ScaleFactors, FollowDownsamplingAndPixelAspect) {
  struct Case {
    const char* name;
    PF_RationalScale dx, dy, par;
    double sx, sy;
  } cases[] = {
      {"full resolution, square", {1, 1}, {1, 1}, {1, 1}, 1.0, 1.0},
      {"half resolution", {1, 2}, {1, 2}, {1, 1}, 0.5, 0.5},
      {"quarter across, half down", {1, 4}, {1, 2}, {1, 1}, 0.25, 0.5},
      // A wide pixel is 2 units across: one unit is half a buffer pixel.
      {"pixel aspect 2", {1, 1}, {1, 1}, {2, 1}, 0.5, 1.0},
      {"pixel aspect 10/11", {1, 1}, {1, 1}, {10, 11}, 1.1, 1.0},
      {"half resolution, aspect 2", {1, 2}, {1, 2}, {2, 1}, 0.25, 0.5},
  };
  for (const Case& c : cases) {
    const ScaleFactors s = ComputeScaleFactors(InDataWith(c.dx, c.dy, c.par));
    EXPECT_DOUBLE_EQ(s.sx, c.sx) << c.name;
    EXPECT_DOUBLE_EQ(s.sy, c.sy) << c.name;
    EXPECT_DOUBLE_EQ(s.inv_sx, 1 / c.sx) << c.name;
    EXPECT_DOUBLE_EQ(s.inv_sy, 1 / c.sy) << c.name;
    EXPECT_DOUBLE_EQ(s.fix_sx, c.sx * 65536) << c.name;
    EXPECT_DOUBLE_EQ(s.fix_sy, c.sy * 65536) << c.name;
  }
}

TEST(SourceBounds, ClassicBoundsAreTheInputInFullResolutionUnits) {
  World input(Depth::k8, 200, 100);
  const ScaleFactors half = ComputeScaleFactors(InDataWith({1, 2}, {1, 2}, {1, 1}));
  const SourceBounds b = ClassicSourceBounds(*input.get(), half);
  EXPECT_EQ(b.left, 0.0);
  EXPECT_EQ(b.top, 0.0);
  EXPECT_EQ(b.right, 400.0);  // 200 buffer pixels at half resolution
  EXPECT_EQ(b.bottom, 200.0);
  EXPECT_EQ(b.off_x, 0.0);
  EXPECT_EQ(b.origin_shift_x, 0.0);
}

TEST(RippleRadius, IsTheDistanceToTheFarthestCornerAndAtLeastOne) {
  auto host = MakeRenderHost(10, 10);
  const PF_InData& in = host->in_data();
  struct Case {
    const char* name;
    double w, h, cx, cy, r;
  } cases[] = {
      {"20 x 20, centre in a corner", 20, 20, 0, 0, std::sqrt(800.0)},
      {"centre right of the layer", 100, 100, 300, 50, std::sqrt(92500.0)},
      {"narrow layer, centre just outside", 10, 100, 12, 50, std::sqrt(2644.0)},
      {"1 x 1, centre on a corner", 1, 1, 0, 0, std::sqrt(2.0)},
      {"1 x 1, centre in the middle", 1, 1, 0.5, 0.5, 1.0},
  };
  for (const Case& c : cases) {
    SourceBounds b{};
    b.right = c.w;
    b.bottom = c.h;
    EXPECT_DOUBLE_EQ(RippleRadius(in, b, c.cx, c.cy), c.r) << c.name;
  }
}

struct FormatCase {
  const char* name;
  Depth depth;
  bool world_suite;
  PF_Err expected;
  HostCall iterator;
};

TEST(PixelFormat, PicksTheInstanceForTheOutputDepth) {
  const FormatCase cases[] = {
      {"8-bit", Depth::k8, true, PF_Err_NONE, HostCall::kIterate},
      {"16-bit", Depth::k16, true, PF_Err_NONE, HostCall::kIterate16},
      {"float", Depth::kFloat, true, PF_Err_NONE, HostCall::kIterateFloat},
      {"8-bit without the World suite", Depth::k8, false, PF_Err_NONE, HostCall::kIterate},
      // A deep world is 16-bit by its flags alone.
      {"16-bit without the World suite", Depth::k16, false, PF_Err_NONE, HostCall::kIterate16},
      // Without the suite a float world looks like an 8-bit one, and the host refuses to
      // iterate it as such.
      {"float without the World suite", Depth::kFloat, false, PF_Err_BAD_CALLBACK_PARAM,
       HostCall::kIterate},
  };
  for (const FormatCase& c : cases) {
    auto host = MakeRenderHost(8, 8);
    if (!c.world_suite) host->faults().WithholdSuite(kPFWorldSuite);
    World input = MakeWorld(c.depth, 8, 8);
    World output(c.depth, 8, 8);
    EXPECT_EQ(RenderAtDepth(*host, input, output), c.expected) << c.name;
    EXPECT_EQ(host->faults().Count(c.iterator), 1u) << c.name;
    EXPECT_EQ(host->TotalHeldSuites(), 0) << c.name;
  }
}

TEST(PixelFormat, AFormatLeftUnknownIsRefused) {
  auto host = MakeClassicHost(8, 8);
  host->faults().pixel_format_unknown = true;
  World input = MakeWorld(Depth::k8, 8, 8);
  World output = MakeSentinelWorld(Depth::k8, 8, 8);
  const World before = MakeSentinelWorld(Depth::k8, 8, 8);
  EXPECT_EQ(host->RenderClassic(input, output), PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_TRUE(SameWorld(output, before));
  EXPECT_EQ(host->faults().Count(HostCall::kCheckoutParam), 0u);
  EXPECT_EQ(host->TotalHeldSuites(), 0);
}

TEST(ZeroShortCut, BumpMapFillsMidGreyAtEveryDepth) {
  const struct {
    Depth depth;
    float unit;  // 128 in the depth's own scale, as a fraction of full scale
  } cases[] = {{Depth::k8, 128 / 255.0f}, {Depth::k16, 16448 / 32768.0f}, {Depth::kFloat, 128 / 255.0f}};
  for (const char* which : {"amplitude", "span"}) {
    for (const auto& c : cases) {
      auto host = MakeRenderHost(6, 4);
      host->SetValue(PARAM_BUMP_MAP, 1);
      host->SetValue(std::string(which) == "span" ? PARAM_TIME_SPAN : PARAM_AMPLITUDE, 0);
      World input = MakeWorld(c.depth, 6, 4);
      World output(c.depth, 6, 4);
      ASSERT_EQ(RenderAtDepth(*host, input, output), PF_Err_NONE);
      const auto fills = host->trace().Of(HostCall::kFill);
      ASSERT_EQ(fills.size(), 1u);
      EXPECT_EQ(fills[0].Str("rect"), "null");
      EXPECT_EQ(fills[0].Int("alpha"), 128);
      EXPECT_EQ(fills[0].Int("blue"), 128);
      for (A_long y = 0; y < 4; ++y) {
        for (A_long x = 0; x < 6; ++x) {
          const PF_PixelFloat p = hostsim::ReadUnit(*output.get(), x, y);
          EXPECT_FLOAT_EQ(p.alpha, c.unit);
          EXPECT_FLOAT_EQ(p.red, c.unit);
        }
      }
      // Nothing else: no history, no iteration.
      EXPECT_TRUE(PulseCheckoutTimes(*host).empty());
      EXPECT_EQ(host->faults().Count(HostCall::kIterate) +
                    host->faults().Count(HostCall::kIterate16) +
                    host->faults().Count(HostCall::kIterateFloat),
                0u);
    }
  }
}

TEST(ZeroShortCut, DistortionCopiesAndSamplesEveryPixelAtItsOwnPosition) {
  for (PF_Quality quality : {PF_Quality_LO, PF_Quality_HI}) {
    for (Depth depth : {Depth::k8, Depth::k16, Depth::kFloat}) {
      auto host = MakeRenderHost(12, 9);
      host->settings().quality = quality;
      host->SetValue(PARAM_AMPLITUDE, 0);
      host->SetValue(PARAM_PULSE_LEVEL, Animated({{0.0, -50.0}, {1.0, 80.0}}));
      host->settings().current_time = 20;
      World input = MakeWorld(depth, 12, 9);
      World output = MakeSentinelWorld(depth, 12, 9);
      ASSERT_EQ(RenderAtDepth(*host, input, output), PF_Err_NONE);
      const auto copies = host->trace().Of(HostCall::kCopy);
      ASSERT_EQ(copies.size(), 1u);
      EXPECT_EQ(copies[0].Str("src_rect"), "[0,0,12,9]");
      EXPECT_EQ(copies[0].Str("dst_rect"), "[0,0,12,9]");
      EXPECT_TRUE(SameWorld(output, input)) << "quality " << quality;
      // The history is still read: the profile is flat, not skipped.
      EXPECT_FALSE(PulseCheckoutTimes(*host).empty());
    }
  }
}

TEST(ZeroShortCut, CopyRectanglesPlaceTheInputByTheOrigins) {
  // Input extent moved by the origins' difference and clipped to the output.
  auto host = MakeClassicHost(10, 10);
  host->SetValue(PARAM_TIME_SPAN, 0);
  World input = MakeWorld(Depth::k8, 10, 10);
  World output(Depth::k8, 10, 10);
  input.SetOrigin(3, -2);  // the input sits 3 right of and 2 above the output
  ASSERT_EQ(host->RenderClassic(input, output), PF_Err_NONE);
  const auto copies = host->trace().Of(HostCall::kCopy);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].Str("dst_rect"), "[3,0,10,8]");
  EXPECT_EQ(copies[0].Str("src_rect"), "[0,2,7,10]");
}

// An input extent that does not start at the buffer's corner is copied where it is: an
// output pixel shows the input pixel at the same layer position.
TEST(ZeroShortCut, AnInputExtentOffTheCornerIsCopiedInPlace) {
  auto host = MakeClassicHost(10, 10);
  host->SetValue(PARAM_AMPLITUDE, 0);
  World input = MakeWorld(Depth::k8, 10, 10);
  input->extent_hint = {4, 0, 10, 10};
  World output = MakeSentinelWorld(Depth::k8, 10, 10);
  output->extent_hint = {0, 0, 1, 1};  // the pixel stage rewrites this pixel only
  ASSERT_EQ(host->RenderClassic(input, output), PF_Err_NONE);
  const auto copies = host->trace().Of(HostCall::kCopy);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].Str("dst_rect"), "[4,0,10,10]");
  EXPECT_EQ(copies[0].Str("src_rect"), "[4,0,10,10]");
  const World sentinel = MakeSentinelWorld(Depth::k8, 10, 10);
  for (A_long y = 0; y < 10; ++y) {
    for (A_long x = 1; x < 10; ++x) {
      const PF_Pixel8 want = x >= 4 ? input.At<PF_Pixel8>(x, y) : sentinel.At<PF_Pixel8>(x, y);
      const PF_Pixel8 got = output.At<PF_Pixel8>(x, y);
      ASSERT_TRUE(got.alpha == want.alpha && got.red == want.red && got.green == want.green &&
                  got.blue == want.blue)
          << "pixel " << x << "," << y;
    }
  }
}

TEST(ZeroShortCut, AFailedCopyEndsTheFrameWithItsCode) {
  auto host = MakeClassicHost(10, 10);
  host->SetValue(PARAM_AMPLITUDE, 0);
  host->faults().FailNth(HostCall::kCopy, 1, 4321);
  World input = MakeWorld(Depth::k8, 10, 10);
  World output = MakeSentinelWorld(Depth::k8, 10, 10);
  EXPECT_EQ(host->RenderClassic(input, output), 4321);
  EXPECT_TRUE(PulseCheckoutTimes(*host).empty());
  EXPECT_EQ(host->faults().Count(HostCall::kIterate), 0u);
  EXPECT_TRUE(SameWorld(output, MakeSentinelWorld(Depth::k8, 10, 10)));
}

// A refused read at the frame's time is the host's refusal of the frame: its code comes
// back unchanged, nothing is checked in that was not checked out, nothing is written.
TEST(FrameParams, ARefusedReadAtTheCurrentTimeIsReturnedAndRendersNothing) {
  const char* reads[] = {"time span", "amplitude", "centre", "bump map"};
  for (uint64_t n = 1; n <= 4; ++n) {
    for (Depth depth : {Depth::k8, Depth::kFloat}) {
      auto host = MakeClassicHost(8, 8);
      host->faults().FailNth(HostCall::kCheckoutParam, n, 999);
      World input = MakeWorld(depth, 8, 8);
      World output = MakeSentinelWorld(depth, 8, 8);
      EXPECT_EQ(RenderAtDepth(*host, input, output), 999) << reads[n - 1];
      EXPECT_EQ(host->faults().Count(HostCall::kCheckoutParam), n) << reads[n - 1];
      EXPECT_EQ(host->OpenCheckouts(), 0) << reads[n - 1];
      EXPECT_EQ(host->StrayCheckins(), 0) << reads[n - 1];
      EXPECT_TRUE(host->trace().Of(HostCall::kCopy).empty()) << reads[n - 1];
      EXPECT_TRUE(SameWorld(output, UnwrittenOutput(depth, 8, 8))) << reads[n - 1];
      EXPECT_EQ(host->TotalHeldSuites(), 0) << reads[n - 1];
    }
  }
}

}  // namespace

namespace {

using namespace undulor_test;
using hostsim::HostCall;

// The host overwrites each definition as it takes it back: the frame still reads span 1
// and amplitude 100, so it read them before.
TEST(FrameParams, ValuesAreTakenBeforeTheCheckIn) {
  auto host = MakeClassicHost(8, 8);
  World input = MakeWorld(Depth::k8, 8, 8);
  World output(Depth::k8, 8, 8);
  ASSERT_EQ(host->RenderClassic(input, output), PF_Err_NONE);
  EXPECT_TRUE(host->trace().Of(HostCall::kCopy).empty());  // no zero short-cut
  EXPECT_EQ(host->faults().Count(HostCall::kIterate), 1u);
}

// The stand-in host's run suite is asked for first; a host without it (as every other
// host is) sees the per-pixel path's suites after the refusal.
TEST(FrameSetup, SuitesAreTakenAndGivenBackInTheirOrder) {
  const struct {
    bool inline_suite;
    std::vector<std::string> expected;
  } cases[] = {
      {false,
       {"acquire PF World Suite", "release PF World Suite", "checkout",
        "acquire Stand-in Host Run Suite (refused)", "acquire PF SamplingFloat Suite",
        "acquire PF iterateFloat Suite", "iterate", "release PF iterateFloat Suite",
        "release PF SamplingFloat Suite"}},
      {true,
       {"acquire PF World Suite", "release PF World Suite", "checkout",
        "acquire Stand-in Host Run Suite", "iterate_rows", "release Stand-in Host Run Suite"}},
  };
  for (const auto& c : cases) {
    auto host = MakeRenderHost(8, 8);
    host->settings().inline_suite = c.inline_suite;
    World input = MakeWorld(Depth::kFloat, 8, 8);
    World output(Depth::kFloat, 8, 8);
    ASSERT_EQ(RenderAtDepth(*host, input, output), PF_Err_NONE);
    std::vector<std::string> seen;
    for (const auto& e : host->trace().Events()) {
      switch (e.call) {
        case HostCall::kAcquireSuite:
          seen.push_back("acquire " + e.Str("name") + (e.result ? " (refused)" : ""));
          break;
        case HostCall::kReleaseSuite:
          seen.push_back("release " + e.Str("name"));
          break;
        case HostCall::kCheckoutParam:
          if (seen.empty() || seen.back() != "checkout") seen.push_back("checkout");
          break;
        case HostCall::kIterateFloat:
          seen.push_back("iterate");
          break;
        case HostCall::kIterateRows:
          seen.push_back("iterate_rows");
          break;
        default:
          break;
      }
    }
    EXPECT_EQ(seen, c.expected) << "run suite offered: " << c.inline_suite;
    EXPECT_EQ(host->TotalHeldSuites(), 0);
  }
}

}  // namespace

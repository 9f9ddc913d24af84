// The pulse profile: step count, sampling times, gain, differences and smoothing.
#include <cmath>

#include "render_support.h"

namespace {

using namespace undulor_test;
using hostsim::HostCall;

ScaleFactors Square() { return ScaleFactors{1, 1, 1, 1, 65536, 65536}; }

TEST(ProfileStepCount, IsTheSmallerOfSpaceAndTimeHeldToTwoTo4000) {
  struct Case {
    const char* name;
    double r, span;
    A_u_long scale;
    int n;
  } cases[] = {
      // sqrt(800) = 28.28: nSpace 14; 30 units of time: nTime 15.
      {"20 x 20 with the centre in a corner", std::sqrt(800.0), 1.0, 30, 14},
      {"time is the limit", 1000.0, 1.0, 30, 15},
      {"a very large layer", 20000.0, 10.0, 30000, 4000},
      {"a large layer, nTime smaller", 20000.0, 10.0, 30, 150},
      {"scale x span under 4", 1000.0, 0.1, 30, 2},
      {"span 0", 1000.0, 0.0, 30, 2},
      {"a negative span counts its magnitude", 1000.0, -1.0, 30, 15},
      {"a span beyond 32 bits of time units saturates", 1e7, 10.0, 4000000000u, 4000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProfileStepCount(c.r, Square(), c.span, c.scale), c.n) << c.name;
  }
  // At half resolution the radius spans half as many buffer pixels.
  EXPECT_EQ(ProfileStepCount(100.0, ScaleFactors{0.5, 0.5, 2, 2, 32768, 32768}, 10.0, 30), 25);
}

TEST(PulseProfile, ClassicRenderSamplesTheHistoryAtTheListedTimes) {
  // 20 x 20, centre in the corner, 30 units per second, span 1: N = 14, dT = 30 / 14.
  auto host = MakeRenderHost(20, 20);
  host->SetPoint(PARAM_CENTER, 0, 0);
  host->settings().current_time = 100;
  World input = MakeWorld(Depth::k8, 20, 20);
  World output(Depth::k8, 20, 20);
  ASSERT_EQ(RenderAtDepth(*host, input, output), PF_Err_NONE);
  const std::vector<int64_t> back = {0,  2,  4,  6,  8,  10, 12, 15, 17, 19, 21,
                                     23, 25, 27, 30, 32, 34, 36, 38, 40, 42, 45};
  std::vector<int64_t> expected;
  for (int64_t b : back) expected.push_back(100 - b);
  EXPECT_EQ(PulseCheckoutTimes(*host), expected);
  for (const auto& e : host->trace().Of(HostCall::kCheckoutParam)) {
    if (e.Int("index") != PARAM_PULSE_LEVEL) {
      EXPECT_EQ(e.Int("time"), 100);  // the other controls at the frame's own time
      EXPECT_EQ(e.Int("time_step"), 1);
      continue;
    }
    EXPECT_EQ(e.Int("time_step"), 0);
    EXPECT_EQ(e.Int("time_scale"), 30);
  }
  EXPECT_EQ(host->OpenCheckouts(), 0);
  EXPECT_EQ(host->StrayCheckins(), 0);
}

// Gain of the distortion profile, raw 16.16 level to full-resolution pixels.
double DistortionGain(double r, double amp) {
  return ((r * 0.125) * amp) * ((1.0 + 1.0) * 0.5) * 0.01 * (1.0 / 65536.0);
}

TEST(PulseProfile, ASingleStepIsSmoothedIntoItsNeighbours) {
  const double r = 1000.0;
  const double amp = 0.8;  // 80 percent
  auto host = MakeRenderHost(10, 10);
  host->settings().current_time = 60;  // 2 s
  host->SetValue(PARAM_PULSE_LEVEL, StepAt(2.0, 10.0, 35.0));  // a = 10 before, b = 35 at t
  PulseProfile prof;
  ASSERT_EQ(BuildProfile(*host, r, 1.0, amp, false, ProfileDepth::k8, prof), PF_Err_NONE);
  ASSERT_EQ(prof.n, 15);
  ASSERT_EQ(prof.p.size(), 23u);
  EXPECT_DOUBLE_EQ(prof.k, 15 / r);
  const double step = 25.0 * 65536 * DistortionGain(r, amp);
  const double expected[] = {1.0, 0.390625, 0.1328125, 0.0419921875};
  for (int j = 0; j < 4; ++j) EXPECT_NEAR(prof.p[j], expected[j] * step, 1e-12 * step) << j;
  // The in-place passes carry the step outward, fading at every position.
  for (int j = 4; j <= prof.n + 3; ++j) EXPECT_LT(prof.p[j], prof.p[j - 1]) << j;
}

TEST(PulseProfile, AStepHeldOverTwoSamples) {
  const double r = 1000.0;
  auto host = MakeRenderHost(10, 10);
  host->settings().current_time = 60;
  // N = 15 and dT = 2 units: the level is b at t and t - 2, a from t - 4 back.
  host->SetValue(PARAM_PULSE_LEVEL, StepAt(58.0 / 30.0, -20.0, 60.0));
  PulseProfile prof;
  ASSERT_EQ(BuildProfile(*host, r, 1.0, 1.0, false, ProfileDepth::k8, prof), PF_Err_NONE);
  const double step = 80.0 * 65536 * DistortionGain(r, 1.0);
  EXPECT_NEAR(prof.p[0], 0.0, 1e-12 * step);
  EXPECT_NEAR(prof.p[1], 0.28125 * step, 1e-12 * step);
  EXPECT_NEAR(prof.p[2], 0.140625 * step, 1e-12 * step);
}

TEST(PulseProfile, AChangeHalfTheSpanAgoPeaksNearTheMiddle) {
  auto host = MakeRenderHost(10, 10);
  host->settings().current_time = 300;  // 10 s
  host->SetValue(PARAM_PULSE_LEVEL, StepAt(9.5, 0.0, 100.0));  // half of a 1 s span ago
  PulseProfile prof;
  ASSERT_EQ(BuildProfile(*host, 1000.0, 1.0, 1.0, false, ProfileDepth::k8, prof), PF_Err_NONE);
  const auto peak = std::max_element(prof.p.begin(), prof.p.begin() + prof.n + 1);
  EXPECT_NEAR(static_cast<double>(peak - prof.p.begin()), prof.n / 2.0, 1.0);
}

TEST(PulseProfile, AConstantLevelIsFlatForDistortionAndLevelForTheBumpMap) {
  auto host = MakeRenderHost(10, 10);
  host->settings().current_time = 90;
  host->SetValue(PARAM_PULSE_LEVEL, 42.0);
  PulseProfile prof;
  ASSERT_EQ(BuildProfile(*host, 500.0, 1.0, 1.0, false, ProfileDepth::k8, prof), PF_Err_NONE);
  for (int j = 0; j <= prof.n + 3; ++j) EXPECT_EQ(prof.p[j], 0.0) << j;

  const struct {
    ProfileDepth depth;
    double quarter;  // a quarter of full scale
  } depths[] = {{ProfileDepth::k8, 63.75}, {ProfileDepth::k16, 8192.0}, {ProfileDepth::kFloat, 0.25}};
  for (const auto& d : depths) {
    ASSERT_EQ(BuildProfile(*host, 500.0, 1.0, 0.5, true, d.depth, prof), PF_Err_NONE);
    // 42 percent of a quarter scale at 50 percent amplitude.
    const double level = 0.5 * d.quarter * 0.42;
    for (double v : prof.p) EXPECT_NEAR(v, level, 1e-12 * d.quarter);
  }
}

TEST(PulseProfile, SpanZeroSamplesTenTimesAtTheFrameTime) {
  auto host = MakeRenderHost(10, 10);
  host->settings().current_time = 45;
  host->SetValue(PARAM_PULSE_LEVEL, Animated({{0.0, 0.0}, {3.0, 90.0}}));  // 45 at t = 1.5 s
  host->trace().Clear();
  PulseProfile prof;
  ASSERT_EQ(BuildProfile(*host, 100.0, 0.0, 1.0, false, ProfileDepth::k8, prof), PF_Err_NONE);
  EXPECT_EQ(prof.n, 2);
  EXPECT_EQ(PulseCheckoutTimes(*host), std::vector<int64_t>(10, 45));
  const double v = 45.0 * 65536 * DistortionGain(100.0, 1.0);
  const double expected[] = {0, 0, 0, 0, 0, 0, 0.0625, 0.390625, 1, 1};
  for (int j = 0; j < 10; ++j) EXPECT_NEAR(prof.p[j], expected[j] * v, 1e-12 * v) << j;
}

TEST(PulseProfile, HostFailuresStopTheHistoryAndAreReturned) {
  const struct {
    const char* name;
    HostCall call;
    uint64_t nth;
    size_t checkouts_made;  // pulse level checkouts the host received
    long long stray_checkins;
  } cases[] = {
      {"checkout at sample 7", HostCall::kCheckoutParam, 7, 7, 0},
      {"first checkout", HostCall::kCheckoutParam, 1, 1, 0},
      {"check-in at sample 3", HostCall::kCheckinParam, 3, 3, 0},
  };
  for (const auto& c : cases) {
    auto host = MakeRenderHost(10, 10);
    host->SetValue(PARAM_PULSE_LEVEL, Animated({{0.0, 0.0}, {1.0, 90.0}}));
    host->trace().Clear();
    host->faults().FailNth(c.call, c.nth, 2024);
    PulseProfile prof;
    EXPECT_EQ(BuildProfile(*host, 100.0, 1.0, 1.0, false, ProfileDepth::k8, prof), 2024) << c.name;
    EXPECT_TRUE(prof.p.empty()) << c.name;
    EXPECT_EQ(PulseCheckoutTimes(*host).size(), c.checkouts_made) << c.name;
    EXPECT_EQ(host->OpenCheckouts(), 0) << c.name;  // a failed checkout is not checked in
    EXPECT_EQ(host->StrayCheckins(), c.stray_checkins) << c.name;
  }
}

TEST(PulseProfile, ARunningErrorIsReturnedWithoutReadingTheHistory) {
  auto host = MakeRenderHost(10, 10);
  host->trace().Clear();
  PulseProfile prof;
  EXPECT_EQ(BuildProfile(*host, 100.0, 1.0, 1.0, false, ProfileDepth::k8, prof, 77), 77);
  EXPECT_TRUE(PulseCheckoutTimes(*host).empty());
}

TEST(PulseProfile, ACheckoutFailureInAFrameLeavesTheOutputUnwritten) {
  auto host = MakeRenderHost(16, 16);
  host->SetValue(PARAM_PULSE_LEVEL, Animated({{0.0, 0.0}, {1.0, 90.0}}));
  // Four controls are read at the frame's time first; the seventh sample is checkout 11.
  host->faults().FailNth(HostCall::kCheckoutParam, 4 + 7, 31337);
  World input = MakeWorld(Depth::k16, 16, 16);
  World output = MakeSentinelWorld(Depth::k16, 16, 16);
  EXPECT_EQ(RenderAtDepth(*host, input, output), 31337);
  EXPECT_TRUE(SameWorld(output, MakeSentinelWorld(Depth::k16, 16, 16)));
  EXPECT_EQ(host->faults().Count(HostCall::kIterate16), 0u);
  EXPECT_EQ(host->TotalHeldSuites(), 0);
}

}  // namespace

// The fault matrix: every host call the effect makes, on every render path, depth, bump
// setting and quality, made to fail one at a time. Each row checks the code the host
// gets back, the output the effect leaves, and that no suite, parameter or handle is left
// with the effect. The last test fails when a clean render makes a host call no row fails.
#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "alloc_hook.h"
#include "entry/param_table.h"
#include "hostsim/smart_frame.h"
#include "render_support.h"

namespace {

using namespace undulor_test;
using hostsim::Faults;
using hostsim::Host;
using hostsim::HostCall;
using hostsim::kHostCallCount;
using hostsim::SmartFrameReport;

// A code neither the effect nor the stand-in host makes up: seeing it back means the
// host's own code was passed through.
constexpr PF_Err kHostCode = 0x5A17;

// Small enough for the matrix's thousands of frames, large enough for a ripple that moves
// pixels.
constexpr A_long kW = 16, kH = 12;

// Reads at the current time, in the order the frame makes them.
constexpr uint64_t kSpanRead = 1, kAmplitudeRead = 2, kCenterRead = 3, kBumpRead = 4;
constexpr uint64_t kCurrentTimeReads = 4;

enum class Path { kClassic, kSmart, kSmartEmptyRequest };

struct Scenario {
  Path path;
  Depth depth;
  bool bump;
  PF_Quality quality;
  bool zero_amplitude;  // the short-cut: a copy (distortion) or a fill (bump map) first
};

std::string ScenarioName(const Scenario& s) {
  std::string name = s.path == Path::kClassic ? "Classic"
                     : s.path == Path::kSmart ? "Smart"
                                              : "SmartEmptyRequest";
  name += s.depth == Depth::k8 ? "_8bit" : s.depth == Depth::k16 ? "_16bit" : "_float";
  if (s.path == Path::kSmartEmptyRequest) return name;
  name += s.bump ? "_bump" : s.quality == PF_Quality_HI ? "_distortHi" : "_distortLo";
  if (s.zero_amplitude) name += "_zeroAmplitude";
  return name;
}

std::vector<Scenario> AllScenarios() {
  std::vector<Scenario> out;
  for (Path path : {Path::kClassic, Path::kSmart}) {
    for (Depth depth : {Depth::k8, Depth::k16, Depth::kFloat}) {
      if (path == Path::kClassic && depth == Depth::kFloat) continue;  // SmartFX only
      for (bool zero : {false, true}) {
        // Quality only picks the sampler; the bump map makes the same calls at both.
        out.push_back({path, depth, false, PF_Quality_LO, zero});
        out.push_back({path, depth, false, PF_Quality_HI, zero});
        out.push_back({path, depth, true, PF_Quality_HI, zero});
      }
    }
  }
  for (Depth depth : {Depth::k8, Depth::k16, Depth::kFloat}) {
    out.push_back({Path::kSmartEmptyRequest, depth, false, PF_Quality_HI, false});
  }
  return out;
}

struct Frame {
  std::unique_ptr<Host> host;
  World input;
  World output;
  PF_Err code = PF_Err_NONE;
  SmartFrameReport report;
};

using Inject = std::function<void(Host&)>;

Frame Render(const Scenario& s, const Inject& inject = nullptr) {
  Frame run;
  run.host = s.path == Path::kClassic ? MakeClassicHost(kW, kH) : MakeRenderHost(kW, kH);
  Host& host = *run.host;
  host.settings().current_time = 45;
  host.settings().quality = s.quality;
  host.faults().count_hot_calls = true;
  host.SetValue(PARAM_PULSE_LEVEL, StepAt(1.2, 20.0, 90.0));
  host.SetValue(PARAM_AMPLITUDE, s.zero_amplitude ? 0.0 : 300.0);
  host.SetValue(PARAM_BUMP_MAP, s.bump ? 1.0 : 0.0);
  run.input = MakeWorld(s.depth, kW, kH);
  host.faults().ResetCounts();
  host.trace().Clear();
  if (inject) inject(host);
  if (s.path == Path::kClassic) {
    run.output = MakeSentinelWorld(s.depth, kW, kH);
    run.code = host.RenderClassic(run.input, run.output);
  } else {
    const PF_LRect empty = {2, 2, 2, kH};
    run.code = host.RenderSmart(run.input, run.output,
                                s.path == Path::kSmartEmptyRequest ? &empty : nullptr, &run.report);
  }
  testing_alloc::Disarm();
  return run;
}

// Never written: the classic output keeps its sentinel; the smart output was never made
// or is as blank as the host made it.
bool Untouched(const Scenario& s, const Frame& run) {
  if (s.path == Path::kClassic) return SameWorld(run.output, MakeSentinelWorld(s.depth, kW, kH));
  return !run.output ||
         SameWorld(run.output, World(s.depth, run.output.width(), run.output.height()));
}

enum class Output {
  kUntouched,
  // As the frame stood when the pixel stage would have begun: the zero-amplitude
  // distortion has copied the input by then; every other frame has written nothing.
  kBeforePixelStage,
  // As the render without the fault.
  kAsRendered,
};

struct Expect {
  PF_Err code;
  Output output;
  // Where the frame stopped, when the row says so: the checkout_param calls made.
  int checkouts = -1;
  // SmartFX: the code came from pre-render, and the host sent no render.
  bool from_pre_render = false;

  Expect AfterCheckouts(uint64_t n) const {
    Expect e = *this;
    e.checkouts = static_cast<int>(n);
    return e;
  }
  Expect FromPreRender() const {
    Expect e = *this;
    e.from_pre_render = true;
    return e;
  }
};

Expect Returns(PF_Err code, Output output) { return {code, output}; }

struct Row {
  std::string name;
  HostCall call;  // the call made to fail; kCount for an allocation
  Inject inject;
  Expect expect;
};

// What a clean frame of the scenario did.
struct Baseline {
  std::array<uint64_t, kHostCallCount> counts{};
  bool pre_render_data = false;  // the effect made pre-render data
  std::vector<std::string> acquired;  // suite names, in the order acquired
  std::set<HostCall> used;
};

Baseline BaselineOf(const Frame& run) {
  Baseline b;
  for (size_t i = 0; i < kHostCallCount; ++i) {
    const auto call = static_cast<HostCall>(i);
    b.counts[i] = run.host->faults().Count(call);
    if (run.host->faults().Used(call)) b.used.insert(call);
  }
  for (const auto& e : run.host->trace().Of(HostCall::kAcquireSuite))
    b.acquired.push_back(e.Str("name"));
  b.pre_render_data = run.report.has_pre_render_data;
  return b;
}

uint64_t CountOf(const Baseline& b, HostCall call) { return b.counts[static_cast<size_t>(call)]; }

Inject FailNth(HostCall call, uint64_t n, PF_Err code = kHostCode) {
  return [=](Host& h) { h.faults().FailNth(call, n, code); };
}

// A missing World suite: the world's flags still tell 8 from 16 bits, but a float world
// passes for 8-bit and the host refuses to iterate it as such. The zero-amplitude bump
// map only fills, which the host converts to any depth.
Expect WithoutWorldSuite(const Scenario& s) {
  if (s.depth != Depth::kFloat || (s.bump && s.zero_amplitude)) {
    return Returns(PF_Err_NONE, Output::kAsRendered);
  }
  return Returns(PF_Err_BAD_CALLBACK_PARAM, Output::kBeforePixelStage);
}

// Every way the suite of the n-th acquisition can be missing.
void AddSuiteRows(const Scenario& s, uint64_t n, const std::string& name, std::vector<Row>& rows) {
  Expect e = Returns(PF_Err_BAD_CALLBACK_PARAM, Output::kBeforePixelStage);  // sampling, iteration
  if (name == kPFWorldSuite) e = WithoutWorldSuite(s);
  // The stand-in host's run suite is only asked for: without it the frame takes the host's
  // per-pixel calls, as in every other host.
  if (name == kHostsimRunSuite) e = Returns(PF_Err_NONE, Output::kAsRendered);
  const std::string which = "AcquireSuite #" + std::to_string(n) + " (" + name + ")";
  rows.push_back(
      {which + " refused", HostCall::kAcquireSuite, FailNth(HostCall::kAcquireSuite, n), e});
  rows.push_back({which + " not offered", HostCall::kAcquireSuite,
                  [name](Host& h) { h.faults().WithholdSuite(name); }, e});
  rows.push_back({which + " null", HostCall::kAcquireSuite,
                  [name](Host& h) { h.faults().NullSuite(name); }, e});
}

std::vector<Row> RenderRows(const Scenario& s, const Baseline& b) {
  std::vector<Row> rows;
  const auto add = [&rows](std::string name, HostCall call, Inject inject, Expect e) {
    rows.push_back({std::move(name), call, std::move(inject), e});
  };
  const auto count = [&b](HostCall call) { return CountOf(b, call); };

  // The suite cache is built before any handler runs.
  const Expect no_basic = Returns(PF_Err_BAD_CALLBACK_PARAM, Output::kUntouched);
  add("no basic suite", HostCall::kAcquireSuite,
      [](Host& h) { h.faults().null_basic_suite = true; },
      s.path == Path::kClassic ? no_basic : no_basic.FromPreRender());
  for (uint64_t n = 1; n <= b.acquired.size(); ++n) AddSuiteRows(s, n, b.acquired[n - 1], rows);
  // A refused release is not looked at.
  for (uint64_t n = 1; n <= count(HostCall::kReleaseSuite); ++n) {
    add("ReleaseSuite #" + std::to_string(n) + " refused", HostCall::kReleaseSuite,
        FailNth(HostCall::kReleaseSuite, n), Returns(PF_Err_NONE, Output::kAsRendered));
  }

  // A format left unknown is refused before any control is read.
  if (count(HostCall::kGetPixelFormat)) {
    const Expect unknown = Returns(PF_Err_BAD_CALLBACK_PARAM, Output::kUntouched).AfterCheckouts(0);
    add("PF_GetPixelFormat refused", HostCall::kGetPixelFormat,
        FailNth(HostCall::kGetPixelFormat, 1), unknown);
    add("PF_GetPixelFormat answers badf", HostCall::kGetPixelFormat,
        [](Host& h) { h.faults().pixel_format_unknown = true; }, unknown);
  }

  // A refused read at the current time is returned, and the frame not rendered; a
  // refused check-in is not looked at, the value having been read.
  const uint64_t checkouts = count(HostCall::kCheckoutParam);
  if (checkouts) {
    const struct {
      uint64_t n;
      const char* control;
    } reads[] = {{kSpanRead, "time span"},
                 {kAmplitudeRead, "amplitude"},
                 {kCenterRead, "centre"},
                 {kBumpRead, "bump map"}};
    for (const auto& r : reads) {
      add(std::string("checkout_param of the ") + r.control + " refused", HostCall::kCheckoutParam,
          FailNth(HostCall::kCheckoutParam, r.n),
          Returns(kHostCode, Output::kUntouched).AfterCheckouts(r.n));
      add(std::string("checkin_param of the ") + r.control + " refused", HostCall::kCheckinParam,
          FailNth(HostCall::kCheckinParam, r.n), Returns(PF_Err_NONE, Output::kAsRendered));
    }
  }
  // Any refusal in the pulse history ends the frame with the host's code.
  const Expect history_stops = Returns(kHostCode, Output::kBeforePixelStage);
  for (uint64_t n = kCurrentTimeReads + 1; n <= checkouts; ++n) {
    const std::string sample = "pulse sample " + std::to_string(n - kCurrentTimeReads - 1);
    add("checkout_param of " + sample + " refused", HostCall::kCheckoutParam,
        FailNth(HostCall::kCheckoutParam, n), history_stops.AfterCheckouts(n));
    add("checkin_param of " + sample + " refused", HostCall::kCheckinParam,
        FailNth(HostCall::kCheckinParam, n), history_stops.AfterCheckouts(n));
  }
  if (checkouts > kCurrentTimeReads) {
    // The profile is the frame's one allocation, made between the two sets of reads.
    const size_t bytes = (checkouts - kCurrentTimeReads) * sizeof(double);
    add("profile allocation fails", HostCall::kCount,
        [bytes](Host&) { testing_alloc::FailAllocationsOfSize(bytes); },
        Returns(PF_Err_OUT_OF_MEMORY, Output::kBeforePixelStage).AfterCheckouts(kCurrentTimeReads));
  }

  // The short-cut's copy ends the frame before the history; its fill is the frame.
  if (count(HostCall::kCopy)) {
    add("copy refused", HostCall::kCopy, FailNth(HostCall::kCopy, 1),
        Returns(kHostCode, Output::kUntouched).AfterCheckouts(kCurrentTimeReads));
  }
  if (count(HostCall::kFill)) {
    add("fill refused", HostCall::kFill, FailNth(HostCall::kFill, 1),
        Returns(kHostCode, Output::kUntouched));
  }

  // The pixel stage returns what the iteration returns; the samplers' codes come
  // through it. One thread: the first refused sample is the first pixel.
  for (HostCall call : {HostCall::kIterate, HostCall::kIterate16, HostCall::kIterateFloat,
                        HostCall::kSubpixelSample, HostCall::kAreaSample}) {
    if (!count(call)) continue;
    add(std::string(hostsim::HostCallName(call)) + " refused", call, FailNth(call, 1),
        Returns(kHostCode, Output::kBeforePixelStage));
  }

  // SmartFX pre-render: the checkouts' codes are returned; without memory for the
  // pre-render data the frame goes on without it, which the render reports as a failure.
  for (uint64_t n = 1; n <= count(HostCall::kCheckoutLayer); ++n) {
    add("checkout_layer #" + std::to_string(n) + " refused", HostCall::kCheckoutLayer,
        FailNth(HostCall::kCheckoutLayer, n),
        Returns(kHostCode, Output::kUntouched).FromPreRender());
  }
  if (b.pre_render_data) {
    add("pre-render data allocation fails", HostCall::kCount,
        [](Host& h) { FailThePreRenderDataAllocation(h); },
        Returns(PF_Err_BAD_CALLBACK_PARAM, Output::kUntouched));
  }
  // SmartFX render: the checkouts' codes are returned; a null world renders nothing.
  const struct {
    HostCall call;
    bool Faults::*null_world;
  } world_checkouts[] = {{HostCall::kCheckoutLayerPixels, &Faults::null_layer_pixels},
                         {HostCall::kCheckoutOutput, &Faults::null_output}};
  for (const auto& c : world_checkouts) {
    if (!count(c.call)) continue;
    const std::string name(hostsim::HostCallName(c.call));
    add(name + " refused", c.call, FailNth(c.call, 1), Returns(kHostCode, Output::kUntouched));
    add(name + " gives a null world", c.call,
        [null_world = c.null_world](Host& h) { h.faults().*null_world = true; },
        Returns(PF_Err_NONE, Output::kUntouched).AfterCheckouts(0));
  }
  return rows;
}

// Calls that cannot report a failure: they return a value, not a code.
const std::set<HostCall> kNoFailureChannel = {HostCall::kSqrt, HostCall::kSprintf,
                                              HostCall::kStrcpy};

// The clean render of one scenario, made on first use.
class References {
 public:
  explicit References(const Scenario& s) : s_(s) {}
  const Frame& Clean() {
    if (!clean_) clean_ = std::make_unique<Frame>(Render(s_));
    return *clean_;
  }

 private:
  Scenario s_;
  std::unique_ptr<Frame> clean_;
};

void CheckRow(const Scenario& s, const Row& row, References& refs) {
  SCOPED_TRACE(row.name);
  const Frame run = Render(s, row.inject);
  const Host& host = *run.host;
  const Expect& e = row.expect;
  EXPECT_EQ(run.code, e.code);
  switch (e.output) {
    case Output::kUntouched:
      EXPECT_TRUE(Untouched(s, run));
      break;
    case Output::kBeforePixelStage:
      if (!s.bump && s.zero_amplitude) {
        EXPECT_TRUE(SameWorld(run.output, run.input)) << "the input, copied";
      } else {
        EXPECT_TRUE(Untouched(s, run));
      }
      break;
    case Output::kAsRendered:
      EXPECT_TRUE(SameWorld(run.output, refs.Clean().output));
      break;
  }
  EXPECT_EQ(host.TotalHeldSuites(), 0);
  EXPECT_EQ(host.StrayReleases(), 0);
  EXPECT_EQ(host.OpenCheckouts(), 0);
  EXPECT_EQ(host.StrayCheckins(), 0);
  if (e.checkouts >= 0) {
    EXPECT_EQ(run.host->faults().Count(HostCall::kCheckoutParam),
              static_cast<uint64_t>(e.checkouts));
  }
  if (s.path != Path::kClassic) {
    EXPECT_EQ(run.report.render_sent, !e.from_pre_render);
  }
  // No rule of the host's broken, nothing left behind for the host when the instance
  // goes away.
  EXPECT_EQ(run.host->EndInstance(), std::vector<std::string>{});
}

class FaultMatrix : public testing::TestWithParam<Scenario> {};

TEST_P(FaultMatrix, EveryHostFailureGivesTheDocumentedOutcome) {
  const Scenario& s = GetParam();
  References refs(s);
  const Frame& clean = refs.Clean();
  ASSERT_EQ(clean.code, PF_Err_NONE);
  ASSERT_EQ(clean.host->TotalHeldSuites(), 0);
  // The fixture tells a written output from an untouched one, and the ripple from a copy.
  if (s.path != Path::kSmartEmptyRequest) {
    ASSERT_FALSE(Untouched(s, clean));
    if (!s.bump && !s.zero_amplitude) {
      ASSERT_FALSE(SameWorld(clean.output, clean.input));
    }
  }
  const std::vector<Row> rows = RenderRows(s, BaselineOf(clean));
  for (const Row& row : rows) CheckRow(s, row, refs);
  RecordProperty("rows", static_cast<int>(rows.size()));
}

INSTANTIATE_TEST_SUITE_P(Render, FaultMatrix, testing::ValuesIn(AllScenarios()),
                         [](const testing::TestParamInfo<Scenario>& param) {
                           return ScenarioName(param.param);
                         });

// PARAMS_SETUP: a refused declaration stops the declarations and leaves num_params unset.
TEST(FaultMatrixSetup, ARefusedDeclarationIsReturnedAndStopsTheRest) {
  for (uint64_t n = 1; n <= kDeclaredParamCount; ++n) {
    auto host = MakeHost();
    ASSERT_EQ(host->GlobalSetup(), PF_Err_NONE);
    host->faults().ResetCounts();
    host->faults().FailNth(HostCall::kAddParam, n, kHostCode);
    EXPECT_EQ(host->ParamsSetup(), kHostCode) << "declaration " << n;
    EXPECT_EQ(host->out_data().num_params, 0) << "declaration " << n;
    EXPECT_EQ(host->faults().Count(HostCall::kAddParam), n) << "declaration " << n;
    EXPECT_EQ(host->declarations().size(), n - 1) << "declaration " << n;
  }
}

TEST(FaultMatrixCoverage, EveryHostCallTheEffectMakesHasARowOrCannotFail) {
  std::set<HostCall> used;
  std::set<HostCall> failed;
  // The setup commands.
  {
    auto host = MakeHost();
    ASSERT_EQ(host->About(), PF_Err_NONE);
    ASSERT_EQ(host->Setup(), PF_Err_NONE);
    for (size_t i = 0; i < kHostCallCount; ++i) {
      if (host->faults().Used(static_cast<HostCall>(i))) used.insert(static_cast<HostCall>(i));
    }
    failed.insert(HostCall::kAddParam);  // FaultMatrixSetup
  }
  for (const Scenario& s : AllScenarios()) {
    const Frame clean = Render(s);
    const Baseline b = BaselineOf(clean);
    used.insert(b.used.begin(), b.used.end());
    for (const Row& row : RenderRows(s, b)) failed.insert(row.call);
  }
  // Pre-render data missing: the render's message, through the host's sprintf.
  {
    const Frame run = Render({Path::kSmart, Depth::k8, false, PF_Quality_HI, false},
                             [](Host& h) { FailThePreRenderDataAllocation(h); });
    if (run.host->faults().Used(HostCall::kSprintf)) used.insert(HostCall::kSprintf);
  }
  for (HostCall call : used) {
    EXPECT_TRUE(failed.count(call) || kNoFailureChannel.count(call))
        << hostsim::HostCallName(call)
        << " is called by the effect but no row of the matrix fails it";
  }
}

}  // namespace

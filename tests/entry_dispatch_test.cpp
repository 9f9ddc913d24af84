// The entry point's command table and its mapping of failures to host codes.
#include <cstring>
#include <new>
#include <stdexcept>

#include "alloc_hook.h"
#include "hostsim/host_state.h"
#include "test_support.h"

namespace {

using hostsim::HostCall;
using undulor_test::MakeHost;
using undulor_test::MakeSetUpHost;

TEST(EntryDispatch, UnknownCommandsReturnNoneAndLeaveOutDataUntouched) {
  const PF_Cmd commands[] = {2,  3,  5,  6,  7,  8,  9,   10,  12,         13,        14,
                             15, 16, 17, 18, 19, 20, 21,  22,  25,         26,        100,
                             -1, -4, -11, -23, -24, INT32_MIN, INT32_MAX, 0x10000 + 11};
  for (PF_Cmd cmd : commands) {
    auto host = MakeSetUpHost();
    PF_OutData& out = host->out_data();
    std::memset(&out, 0xA5, sizeof out);
    PF_OutData before;
    std::memcpy(&before, &out, sizeof out);
    host->trace().Clear();
    EXPECT_EQ(host->Send(cmd), PF_Err_NONE) << "command " << cmd;
    EXPECT_EQ(std::memcmp(&before, &out, sizeof out), 0) << "command " << cmd;
    EXPECT_TRUE(host->trace().Events().empty()) << "command " << cmd;
  }
}

TEST(EntryDispatch, RenderCommandsWithoutBasicSuiteFailBeforeTheirHandler) {
  for (PF_Cmd cmd : {PF_Cmd_RENDER, PF_Cmd_SMART_PRE_RENDER, PF_Cmd_SMART_RENDER}) {
    auto host = MakeSetUpHost();
    host->faults().null_basic_suite = true;
    host->trace().Clear();
    // No output world and no extra: a handler that ran would touch them.
    EXPECT_EQ(host->Send(cmd), PF_Err_BAD_CALLBACK_PARAM) << "command " << cmd;
    EXPECT_TRUE(host->trace().Events().empty()) << "command " << cmd;
  }
}

TEST(EntryDispatch, SetupCommandsDoNotNeedTheBasicSuite) {
  auto host = MakeHost();
  host->faults().null_basic_suite = true;
  std::string about;
  EXPECT_EQ(host->About(&about), PF_Err_NONE);
  EXPECT_FALSE(about.empty());
  EXPECT_EQ(host->GlobalSetup(), PF_Err_NONE);
  EXPECT_EQ(host->ParamsSetup(), PF_Err_NONE);
  EXPECT_EQ(host->declarations().size(), 5u);
}

// What a host callback throws into the effect, and what the host gets back.
struct ThrownCase {
  const char* name;
  void (*thrower)();
  PF_Err expected;
};

thread_local void (*t_thrower)() = nullptr;

PF_Err ThrowingAddParam(PF_ProgPtr, PF_ParamIndex, PF_ParamDefPtr) {
  t_thrower();
  return PF_Err_NONE;
}

PF_Err ThrowingIterate(PF_InData*, A_long, A_long, PF_EffectWorld*, const PF_Rect*, void*,
                       PF_IteratePixel8Func, PF_EffectWorld*) {
  t_thrower();
  return PF_Err_NONE;
}

const ThrownCase kThrownCases[] = {
    {"out of memory", [] { throw std::bad_alloc(); }, PF_Err_OUT_OF_MEMORY},
    {"a host code", [] { throw PF_Err{1234}; }, 1234},
    {"a missing suite", [] { throw PF_Err{PF_Err_BAD_CALLBACK_PARAM}; }, PF_Err_BAD_CALLBACK_PARAM},
    {"a standard exception", [] { throw std::runtime_error("boom"); }, PF_Err_BAD_CALLBACK_PARAM},
    {"anything else", [] { throw 2.5; }, PF_Err_BAD_CALLBACK_PARAM},
};

TEST(EntryDispatch, ExceptionsInParamsSetupBecomeHostCodes) {
  for (const ThrownCase& c : kThrownCases) {
    auto host = MakeHost();
    t_thrower = c.thrower;
    host->in_data().inter.add_param = ThrowingAddParam;
    EXPECT_EQ(host->Send(PF_Cmd_PARAMS_SETUP), c.expected) << c.name;
  }
}

TEST(EntryDispatch, ExceptionsDuringARenderReleaseEverySuite) {
  for (const ThrownCase& c : kThrownCases) {
    hostsim::HostSettings settings;
    settings.threads = 1;
    settings.smart_fx = false;
    auto host = MakeSetUpHost(settings);
    host->SetValue(2, hostsim::Animated({{0.0, 0.0}, {1.0, 100.0}}));
    host->settings().current_time = 15;
    hostsim::World input(hostsim::Depth::k8, 16, 16);
    hostsim::World output(hostsim::Depth::k8, 16, 16);
    t_thrower = c.thrower;
    host->state().utils.iterate = ThrowingIterate;  // runs with the sampling suite held
    EXPECT_EQ(host->RenderClassic(input, output), c.expected) << c.name;
    EXPECT_GT(host->faults().Count(HostCall::kAcquireSuite), 0u) << c.name;
    EXPECT_EQ(host->TotalHeldSuites(), 0) << c.name;
    EXPECT_EQ(host->StrayReleases(), 0) << c.name;
    EXPECT_EQ(host->OpenCheckouts(), 0) << c.name;
  }
}

TEST(EntryDispatch, RenderOutOfMemoryReturnsFourWithNoSuiteHeld) {
  // A 40 x 40 layer, centre in the middle: R = sqrt(800), D = 28.28, nSpace = 14;
  // span 1 at 30 units per second: nTime = 15. N = 14: the profile is 22 doubles.
  hostsim::HostSettings settings;
  settings.threads = 1;
  settings.smart_fx = false;
  auto host = MakeSetUpHost(settings);
  hostsim::World input(hostsim::Depth::k8, 40, 40);
  hostsim::World output(hostsim::Depth::k8, 40, 40);
  host->trace().enabled = false;
  testing_alloc::FailAllocationsOfSize(22 * sizeof(double));
  const PF_Err err = host->RenderClassic(input, output);
  testing_alloc::Disarm();
  EXPECT_EQ(err, PF_Err_OUT_OF_MEMORY);
  EXPECT_EQ(host->TotalHeldSuites(), 0);
  EXPECT_EQ(host->OpenCheckouts(), 0);
  // The four controls at the current time were read; the history never was.
  EXPECT_EQ(host->faults().Count(HostCall::kCheckoutParam), 4u);
  EXPECT_EQ(host->faults().Count(HostCall::kIterate), 0u);
}

}  // namespace

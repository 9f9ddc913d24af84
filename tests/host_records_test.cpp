// The records the stand-in host hands out are whole, as a host's are: every function
// slot filled, the ones it does not carry out reporting their names when called.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

#include "host/smart_render.h"
#include "host/suite_cache.h"
#include "host/suites.h"
#include "hostsim/host_state.h"
#include "hostsim/smart_frame.h"
#include "tests/test_support.h"

namespace {

using hostsim::HostState;

// Every function member of `record` that the host's interface lists, by name, that is null.
template <class Record>
std::vector<std::string> NullFunctions(const Record& record) {
  std::vector<std::string> missing;
#define ABI_RECORD(r, size, align)
#define ABI_MEMBER(r, m, offset, size)
#define ABI_FUNCTION(r, m, offset)                                 \
  if constexpr (std::is_same_v<Record, r>) {                       \
    if (record.m == nullptr) missing.push_back(#r "." #m);         \
  }
#include "host/abi_layout.inc"
#undef ABI_RECORD
#undef ABI_MEMBER
#undef ABI_FUNCTION
  return missing;
}

// The number of function members the interface lists for `Record`, so that a record
// the list does not know cannot pass for a whole one.
template <class Record>
int FunctionCount() {
  int n = 0;
#define ABI_RECORD(r, size, align)
#define ABI_MEMBER(r, m, offset, size)
#define ABI_FUNCTION(r, m, offset) n += std::is_same_v<Record, r>;
#include "host/abi_layout.inc"
#undef ABI_RECORD
#undef ABI_MEMBER
#undef ABI_FUNCTION
  return n;
}

template <class Suite>
const Suite& Acquire(HostState& state, const char* name, int32_t version) {
  const void* suite = nullptr;
  EXPECT_EQ(state.basic.AcquireSuite(name, version, &suite), 0) << name;
  return *static_cast<const Suite*>(suite);
}

template <class Record>
void ExpectWhole(const Record& record, const char* what) {
  EXPECT_GT(FunctionCount<Record>(), 0) << what;
  EXPECT_EQ(NullFunctions(record), std::vector<std::string>{}) << what;
}

TEST(HostRecords, EveryFunctionTheHostHandsOutIsThere) {
  auto host = undulor_test::MakeSetUpHost();
  HostState& state = host->state();
  hostsim::CurrentHostScope scope(&state);
  state.RefreshInData();
  ExpectWhole(state.in_data.inter, "in_data->inter");
  ExpectWhole(*state.in_data.utils, "in_data->utils");
  ExpectWhole(state.in_data.utils->ansi, "in_data->utils->ansi");
  ExpectWhole(*state.in_data.pica_basicP, "the basic suite");

  const PF_ColorCallbacks& color = state.in_data.utils->colorCB;
  const void* conversions[] = {reinterpret_cast<const void*>(color.RGBtoHLS),
                               reinterpret_cast<const void*>(color.HLStoRGB),
                               reinterpret_cast<const void*>(color.RGBtoYIQ),
                               reinterpret_cast<const void*>(color.YIQtoRGB)};
  for (const void* fn : conversions) EXPECT_NE(fn, nullptr);
  for (auto fn : {color.Luminance, color.Hue, color.Lightness, color.Saturation}) {
    EXPECT_NE(fn, nullptr);
  }

  ExpectWhole(Acquire<PF_HandleSuite1>(state, kPFHandleSuite, kPFHandleSuiteVersion2), "handles");
  ExpectWhole(Acquire<PF_WorldSuite2>(state, kPFWorldSuite, kPFWorldSuiteVersion2), "worlds");
  ExpectWhole(Acquire<PF_Sampling8Suite1>(state, kPFSampling8Suite, 1), "sampling 8");
  ExpectWhole(Acquire<PF_Sampling16Suite1>(state, kPFSampling16Suite, 1), "sampling 16");
  ExpectWhole(Acquire<PF_SamplingFloatSuite1>(state, kPFSamplingFloatSuite, 1), "sampling float");
  ExpectWhole(Acquire<PF_iterateFloatSuite1>(state, kPFIterateFloatSuite, 1), "iterate float");

  hostsim::World layer(hostsim::Depth::k8, 4, 4);
  hostsim::PrepareSmartFrame(state, *layer.get(), {0, 0, 4, 4});
  ExpectWhole(*state.smart->pre_extra.cb, "pre-render callbacks");
  ExpectWhole(*state.smart->render_extra.cb, "smart render callbacks");
  EXPECT_EQ(host->TakeViolations(), std::vector<std::string>{});
}

// A host fills the rest of in_data as well; the effect's own fields are checked where
// the effect reads them.
TEST(HostRecords, InDataCarriesTheHostsOwnFacts) {
  hostsim::HostSettings settings;
  settings.time_scale = 24;
  auto host = undulor_test::MakeSetUpHost(settings);
  host->state().RefreshInData();
  const PF_InData& in = host->in_data();
  EXPECT_EQ(in.version.major, 13);
  EXPECT_NE(in.appl_id, 0);
  EXPECT_EQ(in.total_time, 240);  // ten seconds, without a duration set
  EXPECT_EQ(in.field, PF_Field_FRAME);
  EXPECT_EQ(in.num_params, 6);
}

struct UnimplementedCase {
  const char* name;  // as the report names it
  PF_Err (*call)(HostState& state);
};

PF_Err CallConvolve(HostState& s) {
  return s.utils.convolve(&s, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
}
PF_Err CallApp(HostState& s) { return s.utils.app(&s, 3, 1, 2.0); }
PF_Err CallLuminance(HostState& s) {
  A_long lum = 0;
  return s.utils.colorCB.Luminance(&s, nullptr, &lum);
}
PF_Err CallRegisterUi(HostState& s) { return s.in_data.inter.register_ui(&s, nullptr); }
PF_Err CallNewWorld(HostState& s) {
  const auto& worlds = Acquire<PF_WorldSuite2>(s, kPFWorldSuite, kPFWorldSuiteVersion2);
  PF_EffectWorld w{};
  return worlds.PF_NewWorld(&s, 4, 4, 1, PF_PixelFormat_ARGB32, &w);
}
PF_Err CallIterateOrigin(HostState& s) {
  const auto& it = Acquire<PF_iterateFloatSuite1>(s, kPFIterateFloatSuite, 1);
  return it.iterate_origin(&s.in_data, 0, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}
PF_Err CallUndefined(HostState& s) { return s.basic.Undefined(); }

TEST(HostRecords, AFunctionTheHostDoesNotCarryOutReportsItsName) {
  const UnimplementedCase cases[] = {
      {"utils->convolve", CallConvolve},
      {"utils->app", CallApp},
      {"utils->colorCB.Luminance", CallLuminance},
      {"inter.register_ui", CallRegisterUi},
      {"PF_NewWorld", CallNewWorld},
      {"iterate_origin", CallIterateOrigin},
      {"SPBasicSuite::Undefined", CallUndefined},
  };
  hostsim::HostSettings settings;
  settings.print_violations = false;
  for (const UnimplementedCase& c : cases) {
    auto host = undulor_test::MakeSetUpHost(settings);
    HostState& state = host->state();
    hostsim::CurrentHostScope scope(&state);
    state.RefreshInData();
    EXPECT_EQ(c.call(state), PF_Err_INVALID_CALLBACK) << c.name;
    const std::vector<std::string> reported = host->TakeViolations();
    ASSERT_EQ(reported.size(), 1u) << c.name;
    EXPECT_NE(reported[0].find(std::string(c.name) + ","), std::string::npos) << reported[0];
  }
}

TEST(HostRecords, UnimplementedFunctionsOfOtherKindsAnswerAsARefusal) {
  hostsim::HostSettings settings;
  settings.print_violations = false;
  auto host = undulor_test::MakeSetUpHost(settings);
  HostState& state = host->state();
  hostsim::CurrentHostScope scope(&state);
  state.RefreshInData();
  PF_Pixel8* pixel = nullptr;
  EXPECT_EQ(state.utils.get_pixel_data8(nullptr, nullptr, &pixel), PF_Err_INVALID_CALLBACK);
  EXPECT_EQ(host->TakeViolations().size(), 1u);
}

// The ANSI callbacks are the C library's, not placeholders.
TEST(HostRecords, TheAnsiMathematicsIsTheCLibrarys) {
  auto host = undulor_test::MakeSetUpHost();
  const PF_ANSICallbacks& ansi = host->state().utils.ansi;
  EXPECT_DOUBLE_EQ(ansi.atan2(1.0, 1.0), std::atan2(1.0, 1.0));
  EXPECT_DOUBLE_EQ(ansi.pow(2.0, 10.0), 1024.0);
  EXPECT_DOUBLE_EQ(ansi.hypot(3.0, 4.0), 5.0);
  EXPECT_DOUBLE_EQ(ansi.fmod(7.5, 2.0), 1.5);
  EXPECT_DOUBLE_EQ(ansi.floor(-1.5), -2.0);
  EXPECT_DOUBLE_EQ(ansi.ceil(-1.5), -1.0);
  EXPECT_DOUBLE_EQ(ansi.acos(ansi.cos(0.5)), 0.5);
  EXPECT_DOUBLE_EQ(ansi.log10(1000.0), 3.0);
}

// Resizing keeps the handle and the bytes it held.
TEST(HostRecords, AResizedHandleKeepsItsBytes) {
  hostsim::HostSettings settings;
  settings.print_violations = false;
  auto host = undulor_test::MakeSetUpHost(settings);
  HostState& state = host->state();
  hostsim::CurrentHostScope scope(&state);
  const auto& handles = Acquire<PF_HandleSuite1>(state, kPFHandleSuite, kPFHandleSuiteVersion2);
  PF_Handle h = handles.host_new_handle(4);
  ASSERT_NE(h, nullptr);
  static_cast<unsigned char*>(*h)[3] = 0xAB;
  ASSERT_EQ(handles.host_resize_handle(1u << 20, &h), PF_Err_NONE);
  EXPECT_EQ(handles.host_get_handle_size(h), 1u << 20);
  EXPECT_EQ(static_cast<unsigned char*>(handles.host_lock_handle(h))[3], 0xAB);
  PF_Handle unknown = reinterpret_cast<PF_Handle>(&state);
  EXPECT_EQ(handles.host_resize_handle(8, &unknown), PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(host->TakeViolations().size(), 1u);
  handles.host_dispose_handle(h);
  EXPECT_EQ(host->LiveHandles(), 0u);
}

}  // namespace

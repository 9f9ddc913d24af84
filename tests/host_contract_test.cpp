// The host's rules the stand-in host keeps: each row an effect that breaks one, and the
// host reporting it by name. The effect itself keeps them all: the fault matrix ends
// every one of its frames with no broken rule and nothing left behind.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/suites.h"
#include "hostsim/smart_frame.h"
#include "render_support.h"

namespace {

using namespace undulor_test;
using hostsim::Host;
using hostsim::HostCall;

// What one command of a misbehaving effect does besides answering.
using Misdeed = void (*)(PF_Cmd cmd, PF_InData* in, void* extra);

thread_local Misdeed t_misdeed = nullptr;
thread_local PF_ParamDef** t_params_seen = reinterpret_cast<PF_ParamDef**>(1);
thread_local A_long t_value_after_checkin = 0;
thread_local A_long t_num_params = 1;  // the input layer alone

// An effect that declares SmartFX and no controls, and does `t_misdeed` in each command.
PF_Err Misbehaving(PF_Cmd cmd, PF_InData* in, PF_OutData* out, PF_ParamDef* params[], PF_LayerDef*,
                   void* extra) {
  if (cmd == PF_Cmd_GLOBAL_SETUP) {
    out->out_flags2 = PF_OutFlag2_SUPPORTS_SMART_RENDER | PF_OutFlag2_FLOAT_COLOR_AWARE;
    return PF_Err_NONE;
  }
  if (cmd == PF_Cmd_PARAMS_SETUP) out->num_params = t_num_params;
  if (cmd == PF_Cmd_SMART_PRE_RENDER) {
    auto* pre = static_cast<PF_PreRenderExtra*>(extra);
    PF_CheckoutResult result{};
    const PF_Err err = pre->cb->checkout_layer(in->effect_ref, 0, 0, &pre->input->output_request,
                                               in->current_time, in->time_step, in->time_scale,
                                               &result);
    if (err) return err;
    pre->output->result_rect = pre->output->max_result_rect = result.max_result_rect;
  }
  if (cmd == PF_Cmd_SMART_PRE_RENDER || cmd == PF_Cmd_SMART_RENDER) t_params_seen = params;
  if (t_misdeed) t_misdeed(cmd, in, extra);
  return PF_Err_NONE;
}

PreRenderRect g_unowned_data;  // not the effect's to give away, and never freed

void DataWithoutDeleter(PF_Cmd cmd, PF_InData*, void* extra) {
  if (cmd == PF_Cmd_SMART_PRE_RENDER) {
    static_cast<PF_PreRenderExtra*>(extra)->output->pre_render_data = &g_unowned_data;
  }
}

void HandleLeftAlive(PF_Cmd cmd, PF_InData* in, void*) {
  if (cmd != PF_Cmd_SMART_RENDER) return;
  const void* suite = nullptr;
  in->pica_basicP->AcquireSuite(kPFHandleSuite, kPFHandleSuiteVersion2, &suite);
  static_cast<const PF_HandleSuite1*>(suite)->host_new_handle(64);
  in->pica_basicP->ReleaseSuite(kPFHandleSuite, kPFHandleSuiteVersion2);
}

void CheckoutLeftOpen(PF_Cmd cmd, PF_InData* in, void*) {
  if (cmd != PF_Cmd_SMART_RENDER) return;
  static PF_ParamDef def;
  in->inter.checkout_param(in->effect_ref, 0, in->current_time, in->time_step, in->time_scale,
                           &def);
}

void CheckinNeverCheckedOut(PF_Cmd cmd, PF_InData* in, void*) {
  if (cmd != PF_Cmd_SMART_RENDER) return;
  PF_ParamDef def{};
  in->inter.checkin_param(in->effect_ref, &def);
}

void ReadAfterCheckin(PF_Cmd cmd, PF_InData* in, void*) {
  if (cmd != PF_Cmd_SMART_RENDER) return;
  PF_ParamDef def{};
  in->inter.checkout_param(in->effect_ref, 0, in->current_time, in->time_step, in->time_scale,
                           &def);
  in->inter.checkin_param(in->effect_ref, &def);
  t_value_after_checkin = def.u.ld.width;
}

void CallsUnimplemented(PF_Cmd cmd, PF_InData* in, void*) {
  if (cmd == PF_Cmd_SMART_RENDER) in->utils->premultiply(in->effect_ref, 1, nullptr);
}

// A handle suite of the command's host, acquired and released around `use`.
template <class Use>
void WithHandles(PF_InData* in, Use use) {
  const void* suite = nullptr;
  in->pica_basicP->AcquireSuite(kPFHandleSuite, kPFHandleSuiteVersion2, &suite);
  use(*static_cast<const PF_HandleSuite1*>(suite));
  in->pica_basicP->ReleaseSuite(kPFHandleSuite, kPFHandleSuiteVersion2);
}

void HandleDisposedTwice(PF_Cmd cmd, PF_InData* in, void*) {
  if (cmd != PF_Cmd_SMART_RENDER) return;
  WithHandles(in, [](const PF_HandleSuite1& h) {
    PF_Handle handle = h.host_new_handle(16);
    h.host_dispose_handle(handle);
    h.host_dispose_handle(handle);
  });
}

void HandleLockedAfterDisposal(PF_Cmd cmd, PF_InData* in, void*) {
  if (cmd != PF_Cmd_SMART_RENDER) return;
  WithHandles(in, [](const PF_HandleSuite1& h) {
    PF_Handle handle = h.host_new_handle(16);
    h.host_dispose_handle(handle);
    EXPECT_EQ(h.host_lock_handle(handle), nullptr);
  });
}

void HandleUnlockedUnlocked(PF_Cmd cmd, PF_InData* in, void*) {
  if (cmd != PF_Cmd_SMART_RENDER) return;
  WithHandles(in, [](const PF_HandleSuite1& h) {
    PF_Handle handle = h.host_new_handle(16);
    h.host_lock_handle(handle);
    h.host_unlock_handle(handle);
    h.host_unlock_handle(handle);
    h.host_dispose_handle(handle);
  });
}

void DeclaresInRender(PF_Cmd cmd, PF_InData* in, void*) {
  if (cmd != PF_Cmd_SMART_RENDER) return;
  PF_ParamDef def{};
  def.param_type = PF_Param_CHECKBOX;
  EXPECT_EQ(in->inter.add_param(in->effect_ref, -1, &def), PF_Err_BAD_CALLBACK_PARAM);
}

void ChecksOutWhileDeclaring(PF_Cmd cmd, PF_InData* in, void*) {
  if (cmd != PF_Cmd_PARAMS_SETUP) return;
  PF_ParamDef def{};
  EXPECT_EQ(in->inter.checkout_param(in->effect_ref, 0, in->current_time, in->time_step,
                                     in->time_scale, &def),
            PF_Err_BAD_CALLBACK_PARAM);
}

// Pre-render's callbacks, kept for the render that follows.
thread_local PF_PreRenderCallbacks t_kept_pre_render_cb{};

void ChecksOutALayerInRender(PF_Cmd cmd, PF_InData* in, void* extra) {
  if (cmd == PF_Cmd_SMART_PRE_RENDER) {
    t_kept_pre_render_cb = *static_cast<PF_PreRenderExtra*>(extra)->cb;
    return;
  }
  if (cmd != PF_Cmd_SMART_RENDER) return;
  PF_RenderRequest request{};
  request.rect = {0, 0, 1, 1};
  PF_CheckoutResult result{};
  EXPECT_EQ(t_kept_pre_render_cb.checkout_layer(in->effect_ref, 0, 1, &request, in->current_time,
                                                in->time_step, in->time_scale, &result),
            PF_Err_BAD_CALLBACK_PARAM);
}

void ChecksInPixelsTwice(PF_Cmd cmd, PF_InData* in, void* extra) {
  if (cmd != PF_Cmd_SMART_RENDER) return;
  const PF_SmartRenderCallbacks& cb = *static_cast<PF_SmartRenderExtra*>(extra)->cb;
  PF_EffectWorld* pixels = nullptr;
  cb.checkout_layer_pixels(in->effect_ref, 0, &pixels);
  EXPECT_EQ(cb.checkin_layer_pixels(in->effect_ref, 0), PF_Err_NONE);
  EXPECT_EQ(cb.checkin_layer_pixels(in->effect_ref, 0), PF_Err_BAD_CALLBACK_PARAM);
}

void SamplesPixelsCheckedIn(PF_Cmd cmd, PF_InData* in, void* extra) {
  if (cmd != PF_Cmd_SMART_RENDER) return;
  const PF_SmartRenderCallbacks& cb = *static_cast<PF_SmartRenderExtra*>(extra)->cb;
  PF_EffectWorld* pixels = nullptr;
  cb.checkout_layer_pixels(in->effect_ref, 0, &pixels);
  cb.checkin_layer_pixels(in->effect_ref, 0);
  const void* suite = nullptr;
  in->pica_basicP->AcquireSuite(kPFSampling8Suite, kPFSampling8SuiteVersion1, &suite);
  PF_SampPB pb{};
  pb.src = pixels;
  PF_Pixel8 out{};
  for (int i = 0; i < 3; ++i) {  // once reported, however often
    EXPECT_EQ(static_cast<const PF_Sampling8Suite1*>(suite)->subpixel_sample(in->effect_ref, 0, 0,
                                                                             &pb, &out),
              PF_Err_BAD_CALLBACK_PARAM);
  }
  in->pica_basicP->ReleaseSuite(kPFSampling8Suite, kPFSampling8SuiteVersion1);
}

void FillsTheInput(PF_Cmd cmd, PF_InData* in, void* extra) {
  if (cmd != PF_Cmd_SMART_RENDER) return;
  PF_EffectWorld* pixels = nullptr;
  static_cast<PF_SmartRenderExtra*>(extra)->cb->checkout_layer_pixels(in->effect_ref, 0, &pixels);
  EXPECT_EQ(in->utils->fill(in->effect_ref, nullptr, nullptr, pixels), PF_Err_BAD_CALLBACK_PARAM);
}

// The input is the layer's 4 x 4, all of which the host asks for.
void ResultBeyondTheRequest(PF_Cmd cmd, PF_InData*, void* extra) {
  if (cmd != PF_Cmd_SMART_PRE_RENDER) return;
  PF_PreRenderOutput& out = *static_cast<PF_PreRenderExtra*>(extra)->output;
  out.result_rect = out.max_result_rect = {0, 0, 5, 4};
}

void ResultBeyondItsMaximum(PF_Cmd cmd, PF_InData*, void* extra) {
  if (cmd != PF_Cmd_SMART_PRE_RENDER) return;
  static_cast<PF_PreRenderExtra*>(extra)->output->max_result_rect = {0, 0, 2, 2};
}

struct RuleCase {
  const char* rule;
  Misdeed misdeed;
  const char* reported;  // a part of the host's report
};

TEST(HostContract, EachBrokenRuleIsReportedByName) {
  const RuleCase cases[] = {
      {"pre-render data is released by the effect's deleter", DataWithoutDeleter,
       "without delete_pre_render_data_func"},
      {"every handle is disposed of before the instance goes away", HandleLeftAlive,
       "1 handle(s) it made never disposed of"},
      {"a checkout is checked in before the command returns", CheckoutLeftOpen,
       "SMART_RENDER returned with 1 parameter checkout(s) not checked in"},
      {"only a checked-out definition is checked in", CheckinNeverCheckedOut,
       "checkin_param of a definition that is not checked out"},
      {"only what the host implements is called", CallsUnimplemented, "utils->premultiply"},
      {"a handle is disposed of once", HandleDisposedTwice,
       "host_dispose_handle of a handle the host does not hold"},
      {"a disposed handle is not locked", HandleLockedAfterDisposal,
       "host_lock_handle of a handle the host does not hold"},
      {"an unlock matches a lock", HandleUnlockedUnlocked,
       "host_unlock_handle of a handle that is not locked"},
      {"parameters are declared in PARAMS_SETUP only", DeclaresInRender,
       "add_param called in SMART_RENDER"},
      {"no parameter is read while they are declared", ChecksOutWhileDeclaring,
       "checkout_param called in PARAMS_SETUP"},
      {"layers are checked out in pre-render only", ChecksOutALayerInRender,
       "checkout_layer called in SMART_RENDER"},
      {"only checked-out pixels are checked in", ChecksInPixelsTwice,
       "checkin_layer_pixels of checkout 0, whose pixels are not checked out"},
      {"checked-in pixels are not sampled", SamplesPixelsCheckedIn,
       "a sampler in SMART_RENDER given a world the host did not hand the effect"},
      {"the input is not written", FillsTheInput,
       "utils->fill in SMART_RENDER given the input layer to write"},
      {"the result lies within the request", ResultBeyondTheRequest,
       "result_rect (0, 0, 5, 4) beyond the request (0, 0, 4, 4)"},
      {"the result lies within its maximum", ResultBeyondItsMaximum,
       "result_rect (0, 0, 4, 4) beyond its max_result_rect (0, 0, 2, 2)"},
  };
  for (const RuleCase& c : cases) {
    hostsim::HostSettings settings;
    settings.print_violations = false;
    settings.threads = 1;
    Host host(&Misbehaving, settings);
    ASSERT_EQ(host.Setup(), PF_Err_NONE);
    t_misdeed = c.misdeed;
    EXPECT_EQ(host.ParamsSetup(), PF_Err_NONE) << c.rule;
    World input = MakeWorld(Depth::k8, 4, 4);
    World output;
    EXPECT_EQ(host.RenderSmart(input, output), PF_Err_NONE) << c.rule;
    t_misdeed = nullptr;
    const std::vector<std::string> reported = host.EndInstance();
    ASSERT_EQ(reported.size(), 1u) << c.rule;
    EXPECT_NE(reported[0].find(c.reported), std::string::npos) << c.rule << ": " << reported[0];
  }
}

TEST(HostContract, ParamsSetupCountsEveryParameterTheInputAmongThem) {
  hostsim::HostSettings settings;
  settings.print_violations = false;
  Host host(&Misbehaving, settings);
  for (A_long reported : {0, 2}) {
    t_num_params = reported;
    EXPECT_EQ(host.Setup(), PF_Err_NONE);
    const std::vector<std::string> broken = host.TakeViolations();
    ASSERT_EQ(broken.size(), 1u) << reported;
    EXPECT_EQ(broken[0], "PARAMS_SETUP reports num_params " + std::to_string(reported) +
                             " for the 1 parameters it has, the input layer among them");
  }
  t_num_params = 1;
  EXPECT_EQ(host.Setup(), PF_Err_NONE);
  EXPECT_TRUE(host.EndInstance().empty());
}

TEST(HostContract, ACheckedInDefinitionHoldsNothingOfItsValue) {
  Host host(&Misbehaving);
  ASSERT_EQ(host.Setup(), PF_Err_NONE);
  t_misdeed = ReadAfterCheckin;
  World input = MakeWorld(Depth::k8, 4, 4);
  World output;
  ASSERT_EQ(host.RenderSmart(input, output), PF_Err_NONE);
  t_misdeed = nullptr;
  EXPECT_NE(t_value_after_checkin, 4);  // the layer's width, as it was checked out
  EXPECT_EQ(static_cast<uint32_t>(t_value_after_checkin), 0xA5A5A5A5u);
  EXPECT_TRUE(host.EndInstance().empty());
}

TEST(HostContract, SmartFxCommandsCarryNoParameterArray) {
  Host host(&Misbehaving);
  ASSERT_EQ(host.Setup(), PF_Err_NONE);
  World input = MakeWorld(Depth::k8, 4, 4);
  World output;
  t_params_seen = reinterpret_cast<PF_ParamDef**>(1);
  ASSERT_EQ(host.PreRender(input), PF_Err_NONE);
  EXPECT_EQ(t_params_seen, nullptr);
  t_params_seen = reinterpret_cast<PF_ParamDef**>(1);
  ASSERT_EQ(host.RenderSmart(input, output), PF_Err_NONE);
  EXPECT_EQ(t_params_seen, nullptr);
}

// Tests and tools that drive the host as no real host would are told so at once.
TEST(HostContract, AHostWithSmartFxSendsNoClassicRender) {
  auto smart = MakeRenderHost(4, 4);
  World input = MakeWorld(Depth::k8, 4, 4);
  World output(Depth::k8, 4, 4);
  EXPECT_THROW(smart->RenderClassic(input, output), std::logic_error);
  auto classic = MakeClassicHost(4, 4);
  EXPECT_THROW(classic->RenderSmart(input, output), std::logic_error);
  World float_input = MakeWorld(Depth::kFloat, 4, 4);
  World float_output(Depth::kFloat, 4, 4);
  EXPECT_THROW(classic->RenderClassic(float_input, float_output), std::logic_error);
  EXPECT_EQ(classic->RenderClassic(input, output), PF_Err_NONE);
}

// The effect's pre-render data, as a host may treat it: released long after its frame,
// or after a pre-render that no render followed. The sanitizer build sees what is leaked
// or released twice.
TEST(HostContract, TheEffectsPreRenderDataOutlivesItsFrameAndGoesWithItsDeleter) {
  hostsim::HostSettings settings;
  settings.layer_width = 16;
  settings.layer_height = 12;
  settings.threads = 1;
  settings.pre_render_data_frames_kept = 2;
  auto host = MakeSetUpHost(settings);
  World input = MakeWorld(Depth::k8, 16, 12);
  World reference;
  ASSERT_EQ(host->RenderSmart(input, reference), PF_Err_NONE);
  for (int frame = 0; frame < 3; ++frame) {
    World output;
    hostsim::SmartFrameReport report;
    ASSERT_EQ(host->RenderSmart(input, output, nullptr, &report), PF_Err_NONE);
    EXPECT_TRUE(report.has_pre_render_data);
    EXPECT_TRUE(SameWorld(output, reference)) << "frame " << frame;
    hostsim::SmartFrameReport pre_only;
    ASSERT_EQ(host->PreRender(input, nullptr, &pre_only), PF_Err_NONE);
    EXPECT_TRUE(pre_only.has_pre_render_data);
    EXPECT_FALSE(pre_only.render_sent);
  }
  EXPECT_EQ(host->state().pre_render_data.size(), 2u);
  EXPECT_EQ(host->EndInstance(), std::vector<std::string>{});
  EXPECT_TRUE(host->state().pre_render_data.empty());
}

// The layer's size the host reports is its full-resolution one, whatever the
// downsampling, and its extent is in layer coordinates. The effect reads neither: its
// geometry at half resolution is held to the layer's buffer by the pixel stage's tests.
TEST(HostContract, InDataDescribesTheLayerAtFullResolutionInLayerCoordinates) {
  hostsim::HostSettings settings;
  settings.downsample_x = {1, 2};
  settings.downsample_y = {1, 2};
  settings.threads = 1;
  auto host = MakeSetUpHost(settings);
  World input = MakeWorld(Depth::k8, 20, 10);
  input.SetOrigin(-4, 6);
  hostsim::HostState& state = host->state();
  state.layer = input.get();
  state.RefreshInData();
  EXPECT_EQ(state.in_data.width, 40);
  EXPECT_EQ(state.in_data.height, 20);
  EXPECT_EQ(state.in_data.extent_hint.left, -4);
  EXPECT_EQ(state.in_data.extent_hint.top, 6);
  EXPECT_EQ(state.in_data.extent_hint.right, 16);
  EXPECT_EQ(state.in_data.extent_hint.bottom, 16);
  state.layer = nullptr;
}

}  // namespace

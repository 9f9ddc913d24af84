// SmartFX: the rectangle negotiation, the pre-render data and the smart render.
#include <cmath>

#include "entry/clamp_rect.h"
#include "hostsim/smart_frame.h"
#include "render/pixel_functions.h"
#include "render_support.h"

namespace {

using namespace undulor_test;
using hostsim::HostCall;
using hostsim::SmartFrameReport;

std::string RectText(const PF_LRect& r) {
  return "[" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom) + "]";
}

TEST(ClampRectTo, ClampsEachEdgeIntoTheBounds) {
  const struct {
    const char* name;
    PF_LRect bounds, rect, expected;
  } cases[] = {
      {"inside", {0, 0, 100, 50}, {10, 5, 20, 40}, {10, 5, 20, 40}},
      {"overlapping", {0, 0, 100, 50}, {-10, 20, 120, 60}, {0, 20, 100, 50}},
      {"entirely right of the bounds", {0, 0, 100, 50}, {150, 10, 200, 20}, {100, 10, 100, 20}},
      {"entirely above", {0, 0, 100, 50}, {10, -30, 20, -10}, {10, 0, 20, 0}},
      {"bounds with a negative origin", {-20, -10, 30, 40}, {-50, -50, 0, 0}, {-20, -10, 0, 0}},
      {"empty bounds replace the rectangle", {5, 5, 5, 9}, {6, 6, 7, 7}, {5, 5, 5, 9}},
      {"inverted bounds", {10, 0, 0, 10}, {1, 1, 2, 2}, {10, 0, 0, 10}},
  };
  for (const auto& c : cases) {
    PF_LRect r = c.rect;
    ClampRectTo(c.bounds, r);
    EXPECT_EQ(RectText(r), RectText(c.expected)) << c.name;
  }
}

constexpr A_long kW = 40, kH = 30;

std::unique_ptr<hostsim::Host> SmartHost(unsigned threads = 1) {
  auto host = MakeRenderHost(kW, kH, threads);
  host->settings().current_time = 45;
  host->SetValue(PARAM_PULSE_LEVEL, StepAt(1.2, 20.0, 90.0));
  host->SetValue(PARAM_AMPLITUDE, 300.0);
  return host;
}

TEST(SmartPreRender, ProbesThenChecksOutTheWholeInput) {
  auto host = SmartHost();
  World input = MakeWorld(Depth::k8, kW, kH);
  World output;
  const PF_LRect request = {4, 5, 30, 20};
  SmartFrameReport report;
  ASSERT_EQ(host->RenderSmart(input, output, &request, &report), PF_Err_NONE);
  const auto checkouts = host->trace().Of(HostCall::kCheckoutLayer);
  ASSERT_EQ(checkouts.size(), 2u);
  EXPECT_EQ(checkouts[0].Int("checkout_id"), 9999);
  EXPECT_EQ(checkouts[0].Str("rect"), "[0,0,1,1]");
  EXPECT_EQ(checkouts[1].Int("checkout_id"), 0);
  EXPECT_EQ(checkouts[1].Str("rect"), "[0,0,40,30]");
  for (const auto& c : checkouts) {
    EXPECT_EQ(c.Int("index"), 0);
    EXPECT_EQ(c.Int("field"), PF_Field_FRAME);
    EXPECT_EQ(c.Int("preserve_rgb_of_zero_alpha"), 0);
    EXPECT_EQ(c.Int("channel_mask"), 0xF);  // kept from the host's request
    EXPECT_EQ(c.Int("time"), 45);
    EXPECT_EQ(c.Int("time_step"), 1);
    EXPECT_EQ(c.Int("time_scale"), 30);
  }
  EXPECT_EQ(RectText(report.pre_render_output.result_rect), "[4,5,30,20]");
  EXPECT_EQ(RectText(report.pre_render_output.max_result_rect), "[0,0,40,30]");
  ASSERT_TRUE(report.has_pre_render_data);
  EXPECT_EQ(report.pre_render_rect, (std::array<A_long, 4>{0, 0, 40, 30}));
  // The output is the requested part, placed by its origin.
  EXPECT_EQ(output.width(), 26);
  EXPECT_EQ(output.height(), 15);
  EXPECT_EQ(output->origin_x, 4);
  EXPECT_EQ(output->origin_y, 5);
  // The host took the data back after the frame.
  EXPECT_EQ(host->LiveHandles(), 0u);
  EXPECT_EQ(host->TotalHeldSuites(), 0);
}

TEST(SmartPreRender, WritesOnlyTheRectanglesAndThePreRenderData) {
  auto host = SmartHost();
  World input = MakeWorld(Depth::k8, kW, kH);
  hostsim::HostState& state = host->state();
  hostsim::PrepareSmartFrame(state, *input.get(), {0, 0, kW, kH});
  PF_PreRenderOutput& out = state.smart->pre_output;
  out.solid = 1;
  out.reserved = 7;
  out.flags = 0x5A;
  state.layer = input.get();
  ASSERT_EQ(host->Send(PF_Cmd_SMART_PRE_RENDER, nullptr, &state.smart->pre_extra), PF_Err_NONE);
  EXPECT_EQ(out.solid, 1);
  EXPECT_EQ(out.reserved, 7);
  EXPECT_EQ(out.flags, 0x5A);
  // The data is the input's rectangle, with the deleter the host releases it through.
  ASSERT_NE(out.pre_render_data, nullptr);
  EXPECT_NE(out.delete_pre_render_data_func, nullptr);
  const auto* rect = static_cast<const PreRenderRect*>(out.pre_render_data);
  EXPECT_EQ(rect->right, kW);
  EXPECT_EQ(rect->bottom, kH);
  hostsim::CurrentHostScope scope(&state);
  hostsim::FinishSmartFrame(state);
  EXPECT_EQ(host->LiveHandles(), 0u);
  EXPECT_TRUE(host->EndInstance().empty());
}

// A host whose probe and real checkout answer with different rectangles, to tell apart
// which one each output field comes from.
PF_Err TwoAnswerCheckout(PF_ProgPtr, PF_ParamIndex, A_long id, const PF_RenderRequest* req, A_long,
                         A_long, A_u_long, PF_CheckoutResult* result) {
  *result = PF_CheckoutResult{};
  result->max_result_rect = id == 9999 ? PF_LRect{-4, -2, 36, 28} : PF_LRect{-8, -6, 44, 33};
  result->result_rect = req->rect;
  return PF_Err_NONE;
}

TEST(SmartPreRender, OutputBoundsComeFromTheProbeAndTheDataFromTheRealCheckout) {
  auto host = SmartHost();
  hostsim::HostState& state = host->state();
  World input = MakeWorld(Depth::k8, kW, kH);
  hostsim::PrepareSmartFrame(state, *input.get(), {-10, -10, 20, 20});
  state.smart->pre_cb.checkout_layer = TwoAnswerCheckout;
  ASSERT_EQ(host->Send(PF_Cmd_SMART_PRE_RENDER, nullptr, &state.smart->pre_extra), PF_Err_NONE);
  const PF_PreRenderOutput& out = state.smart->pre_output;
  EXPECT_EQ(RectText(out.max_result_rect), "[-4,-2,36,28]");
  EXPECT_EQ(RectText(out.result_rect), "[-4,-2,20,20]");
  ASSERT_NE(out.pre_render_data, nullptr);
  const auto* rect = static_cast<const PreRenderRect*>(out.pre_render_data);
  EXPECT_EQ(RectText({rect->left, rect->top, rect->right, rect->bottom}), "[-8,-6,44,33]");
  hostsim::CurrentHostScope scope(&state);
  hostsim::FinishSmartFrame(state);
}

TEST(SmartPreRender, AnEmptyResultMakesNoPreRenderData) {
  const struct {
    const char* name;
    A_long w, h;
    PF_LRect request;
    const char* result;
  } cases[] = {
      {"request right of the layer", kW, kH, {60, 5, 90, 20}, "[40,5,40,20]"},
      {"request above the layer", kW, kH, {0, -20, 10, -5}, "[0,0,10,0]"},
      {"an empty layer", 0, 0, {0, 0, 10, 10}, "[0,0,0,0]"},
  };
  for (const auto& c : cases) {
    auto host = SmartHost();
    World input(Depth::k8, c.w, c.h);
    World output;
    SmartFrameReport report;
    EXPECT_EQ(host->RenderSmart(input, output, &c.request, &report), PF_Err_NONE) << c.name;
    EXPECT_EQ(RectText(report.pre_render_output.result_rect), c.result) << c.name;
    EXPECT_FALSE(report.has_pre_render_data) << c.name;
    EXPECT_EQ(report.pre_render_output.pre_render_data, nullptr) << c.name;
    EXPECT_EQ(report.pre_render_output.delete_pre_render_data_func, nullptr) << c.name;
  }
}

TEST(SmartPreRender, HostFailuresAreReturnedUnchanged) {
  const struct {
    const char* name;
    HostCall call;
    uint64_t nth;
  } cases[] = {{"probe", HostCall::kCheckoutLayer, 1},
               {"real checkout", HostCall::kCheckoutLayer, 2}};
  for (const auto& c : cases) {
    auto host = SmartHost();
    host->faults().FailNth(c.call, c.nth, 4711);
    World input = MakeWorld(Depth::k8, kW, kH);
    World output;
    SmartFrameReport report;
    EXPECT_EQ(host->RenderSmart(input, output, nullptr, &report), 4711) << c.name;
    EXPECT_FALSE(report.render_sent) << c.name;
    EXPECT_EQ(host->TotalHeldSuites(), 0) << c.name;
  }
}

TEST(SmartRender, WithoutPreRenderDataTheFrameFailsAndSaysWhy) {
  auto host = SmartHost();
  FailThePreRenderDataAllocation(*host);
  World input = MakeWorld(Depth::k16, kW, kH);
  World output;
  SmartFrameReport report;
  EXPECT_EQ(host->RenderSmart(input, output, nullptr, &report), PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(report.pre_render_err, PF_Err_NONE);  // pre-render goes on without the data
  EXPECT_FALSE(report.has_pre_render_data);
  EXPECT_STREQ(host->out_data().return_msg, "Undulor\rSmartFX render call with corrupt frame data");
  EXPECT_NE(host->out_data().out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0);
  // The output was not touched.
  EXPECT_EQ(host->faults().Count(HostCall::kIterate16), 0u);
  EXPECT_EQ(host->faults().Count(HostCall::kFill), 0u);
  EXPECT_EQ(host->faults().Count(HostCall::kCopy), 0u);
  EXPECT_EQ(host->TotalHeldSuites(), 0);
}

// A smart render command with worlds and a request of the test's choosing.
struct DirectRender {
  static thread_local PF_EffectWorld* t_input;
  static thread_local PF_EffectWorld* t_output;
  // In the host's place, they lend the host's worlds as the host's own callbacks do.
  static PF_Err Pixels(PF_ProgPtr ref, A_long, PF_EffectWorld** w) {
    *w = t_input;
    hostsim::StateOf(ref)->command_input = hostsim::InfoOf(t_input);
    return PF_Err_NONE;
  }
  static PF_Err Output(PF_ProgPtr ref, PF_EffectWorld** w) {
    *w = t_output;
    hostsim::StateOf(ref)->command_output = hostsim::InfoOf(t_output);
    return PF_Err_NONE;
  }
  static PF_Err Send(hostsim::Host& host, PF_EffectWorld* input, PF_EffectWorld* output,
                     const PF_LRect& request) {
    t_input = input;
    t_output = output;
    PF_SmartRenderCallbacks cb{};
    cb.checkout_layer_pixels = Pixels;
    cb.checkout_output = Output;
    PF_SmartRenderInput in{};
    in.output_request.rect = request;
    PreRenderRect rect = {0, 0, input ? input->width : 0, input ? input->height : 0};
    in.pre_render_data = &rect;
    PF_SmartRenderExtra extra{&in, &cb};
    return host.Send(PF_Cmd_SMART_RENDER, nullptr, &extra);
  }
};
thread_local PF_EffectWorld* DirectRender::t_input = nullptr;
thread_local PF_EffectWorld* DirectRender::t_output = nullptr;

TEST(SmartRender, AnEmptyRequestFillsTheOutputWithoutReadingAnyControl) {
  const struct {
    const char* name;
    A_long in_w, out_w;
  } cases[] = {{"ordinary worlds", 8, 6}, {"zero-sized input", 0, 6}, {"zero-sized output", 8, 0}};
  for (const auto& c : cases) {
    auto host = SmartHost();
    World input = MakeWorld(Depth::k8, c.in_w, 8);
    World output = MakeSentinelWorld(Depth::k8, c.out_w, 4);
    host->trace().Clear();
    EXPECT_EQ(DirectRender::Send(*host, input.get(), output.get(), {3, 3, 3, 9}), PF_Err_NONE);
    const auto fills = host->trace().Of(HostCall::kFill);
    ASSERT_EQ(fills.size(), 1u) << c.name;
    EXPECT_EQ(fills[0].Str("rect"), "null");
    EXPECT_EQ(fills[0].Int("null_color"), 1);
    EXPECT_TRUE(host->trace().Of(HostCall::kCheckoutParam).empty()) << c.name;
    if (c.out_w > 0) {
      EXPECT_EQ(hostsim::ReadUnit(*output.get(), 5, 3).alpha, 0.0f) << c.name;
    }
  }
}

TEST(SmartRender, ZeroSizedWorldsOrNullWorldsLeaveTheOutputAlone) {
  const struct {
    const char* name;
    A_long in_w, in_h, out_w, out_h;
  } cases[] = {{"input with no width", 0, 8, 6, 4},
               {"input with no height", 8, 0, 6, 4},
               {"output with no width", 8, 8, 0, 4},
               {"output with no height", 8, 8, 6, 0}};
  for (const auto& c : cases) {
    auto host = SmartHost();
    World input = MakeWorld(Depth::k8, c.in_w, c.in_h);
    World output = MakeSentinelWorld(Depth::k8, c.out_w, c.out_h);
    host->trace().Clear();
    EXPECT_EQ(DirectRender::Send(*host, input.get(), output.get(), {0, 0, 6, 4}), PF_Err_NONE) << c.name;
    EXPECT_TRUE(host->trace().Of(HostCall::kCheckoutParam).empty()) << c.name;
    EXPECT_TRUE(host->trace().Of(HostCall::kFill).empty()) << c.name;
  }
  auto host = SmartHost();
  World input = MakeWorld(Depth::k8, 8, 8);
  EXPECT_EQ(DirectRender::Send(*host, input.get(), nullptr, {0, 0, 6, 4}), PF_Err_NONE);
  EXPECT_EQ(DirectRender::Send(*host, nullptr, input.get(), {0, 0, 6, 4}), PF_Err_NONE);
  EXPECT_TRUE(host->trace().Of(HostCall::kCheckoutParam).empty());
}

TEST(SmartRender, CheckoutFailuresAreReturnedAndUnknownIdsRefused) {
  const struct {
    const char* name;
    HostCall call;
  } cases[] = {{"layer pixels", HostCall::kCheckoutLayerPixels}, {"output", HostCall::kCheckoutOutput}};
  for (const auto& c : cases) {
    auto host = SmartHost();
    host->faults().FailNth(c.call, 1, 1001);
    World input = MakeWorld(Depth::k8, kW, kH);
    World output;
    EXPECT_EQ(host->RenderSmart(input, output), 1001) << c.name;
    EXPECT_EQ(host->LiveHandles(), 0u) << c.name;
  }
  for (int which = 0; which < 2; ++which) {
    auto host = SmartHost();
    (which == 0 ? host->faults().null_layer_pixels : host->faults().null_output) = true;
    World input = MakeWorld(Depth::k8, kW, kH);
    World output;
    EXPECT_EQ(host->RenderSmart(input, output), PF_Err_NONE);
    EXPECT_TRUE(host->trace().Of(HostCall::kIterate).empty());
  }
  // The host hands pixels only for an id checked out in pre-render.
  auto host = SmartHost();
  hostsim::HostState& state = host->state();
  World input = MakeWorld(Depth::k8, kW, kH);
  hostsim::PrepareSmartFrame(state, *input.get(), {0, 0, kW, kH});
  PF_EffectWorld* pixels = nullptr;
  EXPECT_EQ(state.smart->render_cb.checkout_layer_pixels(&state, 0, &pixels), PF_Err_BAD_CALLBACK_PARAM);
}

struct Variant {
  Depth depth;
  bool bump;
  PF_Quality quality;
};

std::vector<Variant> AllVariants() {
  std::vector<Variant> v;
  for (Depth d : {Depth::k8, Depth::k16, Depth::kFloat}) {
    for (bool bump : {false, true}) {
      for (PF_Quality q : {PF_Quality_LO, PF_Quality_HI}) v.push_back({d, bump, q});
    }
  }
  return v;
}

TEST(SmartRender, APartialRequestEqualsThatPartOfTheWholeFrame) {
  const PF_LRect request = {5, 7, 33, 22};
  for (const Variant& v : AllVariants()) {
    SCOPED_TRACE("depth " + std::to_string(hostsim::DepthBits(v.depth)) + " bump " +
                 std::to_string(v.bump) + " quality " + std::to_string(v.quality));
    World input = MakeWorld(v.depth, kW, kH, [](A_long x, A_long y, A_long, A_long) {
      return hostsim::Checker(x, y, 4);
    });
    // The whole frame: classic at 8 and 16 bits, SmartFX in float.
    auto classic_host = SmartHost();
    classic_host->settings().quality = v.quality;
    classic_host->SetValue(PARAM_BUMP_MAP, v.bump);
    World classic(v.depth, kW, kH);
    ASSERT_EQ(RenderAtDepth(*classic_host, input, classic), PF_Err_NONE);

    auto smart_host = SmartHost();
    smart_host->settings().quality = v.quality;
    smart_host->SetValue(PARAM_BUMP_MAP, v.bump);
    World smart;
    ASSERT_EQ(smart_host->RenderSmart(input, smart, &request), PF_Err_NONE);
    ASSERT_EQ(smart.width(), 28);
    ASSERT_EQ(smart.height(), 15);
    int differing = 0;
    for (A_long y = 0; y < smart.height(); ++y) {
      for (A_long x = 0; x < smart.width(); ++x) {
        const PF_PixelFloat a = hostsim::ReadUnit(*smart.get(), x, y);
        const PF_PixelFloat b = hostsim::ReadUnit(*classic.get(), x + 5, y + 7);
        differing += a.alpha != b.alpha || a.red != b.red || a.green != b.green || a.blue != b.blue;
      }
    }
    EXPECT_EQ(differing, 0);
    // and the frame is not trivially flat
    EXPECT_GT(hostsim::CompareWorlds(*classic.get(), *input.get()).differing, 50);
  }
}

TEST(SmartRender, ALayerWithANegativeOriginPlacesTheRippleInLayerCoordinates) {
  // The layer is 40 x 30 with 10 pixels more on the left, 5 above, 10 right and 5 below.
  World input = MakeWorld(Depth::k8, 60, 40);
  input.SetOrigin(-10, -5);
  const double cx = 20, cy = 15;  // the default centre: the middle of the 40 x 30 layer
  const double r = std::hypot(50 - cx, 35 - cy);  // farthest corner of (-10, -5, 50, 35)
  for (const PF_LRect& request : {PF_LRect{-10, -5, 50, 35}, PF_LRect{0, 0, 40, 30}}) {
    auto host = SmartHost();
    host->settings().quality = PF_Quality_LO;
    host->state().record_samples = true;
    World output;
    SmartFrameReport report;
    ASSERT_EQ(host->RenderSmart(input, output, &request, &report), PF_Err_NONE);
    EXPECT_EQ(report.pre_render_rect, (std::array<A_long, 4>{-10, -5, 50, 35}));
    PulseProfile prof;
    ASSERT_EQ(BuildProfile(*host, r, 1.0, 3.0, false, ProfileDepth::k8, prof), PF_Err_NONE);
    const ProfileView view{prof.p.data(), static_cast<int>(prof.p.size()) - 1};
    const auto& records = host->state().sample_records;
    ASSERT_EQ(records.size(), size_t(output.width()) * output.height());
    int mismatches = 0;
    for (const auto& rec : records) {
      const auto offset = static_cast<const unsigned char*>(rec.dst) - static_cast<unsigned char*>(output->data);
      const A_long oy = static_cast<A_long>(offset / output->rowbytes);
      const A_long ox = static_cast<A_long>((offset % output->rowbytes) / sizeof(PF_Pixel8));
      // Output buffer pixel to layer position, and layer position to input buffer pixel.
      const double lx = ox + output->origin_x, ly = oy + output->origin_y;
      const double dx = lx - cx, dy = ly - cy;
      const double e = std::sqrt(dx * dx + dy * dy) + 0.001;
      const double h = Lookup(view, e * prof.k);
      const double ix = ox + (output->origin_x - input->origin_x);
      const double iy = oy + (output->origin_y - input->origin_y);
      mismatches += rec.x != static_cast<PF_Fixed>((h * dx / e + ix) * 65536) ||
                    rec.y != static_cast<PF_Fixed>((h * dy / e + iy) * 65536);
    }
    EXPECT_EQ(mismatches, 0) << RectText(request);
  }
}

}  // namespace

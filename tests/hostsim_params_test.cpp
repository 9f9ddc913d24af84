// The stand-in host's animated parameters, as checkout_param delivers them.
#include "render_support.h"

namespace {

using namespace undulor_test;
using hostsim::HostCall;

TEST(Animated, InterpolatesLinearlyOrHoldsAndIsConstantOutsideItsKeys) {
  const Animated a({{1.0, 10.0}, {2.0, 30.0, true}, {3.0, 0.0}});
  const struct {
    double t, v;
  } cases[] = {{-5, 10}, {0, 10}, {1, 10}, {1.5, 20}, {1.75, 25}, {2, 30},
               {2.5, 30}, {2.999, 30}, {3, 0}, {100, 0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(a.At(c.t), c.v) << "t = " << c.t;
  EXPECT_DOUBLE_EQ(Animated(7.5).At(123.0), 7.5);
  // Keys given out of order are sorted.
  EXPECT_DOUBLE_EQ(Animated({{2.0, 4.0}, {0.0, 0.0}}).At(1.0), 2.0);
}

struct Checkout {
  PF_Err err;
  PF_ParamDef def;
};

Checkout CheckOut(hostsim::Host& host, PF_ParamIndex index, A_long time, A_u_long scale = 30) {
  hostsim::HostState& state = host.state();
  state.RefreshInData();
  Checkout c{};
  PF_ParamDef def{};
  c.err = state.in_data.inter.checkout_param(state.in_data.effect_ref, index, time, 1, scale, &def);
  c.def = def;  // the value, before the check-in takes the definition back
  if (!c.err) state.in_data.inter.checkin_param(state.in_data.effect_ref, &def);
  return c;
}

TEST(HostParams, PointDefaultsArePercentOfTheLayerAtTheCurrentDownsampling) {
  auto host = MakeRenderHost(640, 480);
  Checkout c = CheckOut(*host, PARAM_CENTER, 0);
  ASSERT_EQ(c.err, PF_Err_NONE);
  EXPECT_EQ(c.def.u.td.x_value, 320 << 16);
  EXPECT_EQ(c.def.u.td.y_value, 240 << 16);
  host->settings().downsample_x = {1, 2};
  host->settings().downsample_y = {1, 2};
  c = CheckOut(*host, PARAM_CENTER, 0);
  EXPECT_EQ(c.def.u.td.x_value, 160 << 16);
  EXPECT_EQ(c.def.u.td.y_value, 120 << 16);
  // A value set in full-resolution pixels is delivered at the downsampling too.
  host->SetPoint(PARAM_CENTER, Animated({{0.0, 100.0}, {1.0, 200.0}}), 50.0);
  c = CheckOut(*host, PARAM_CENTER, 15);  // 0.5 s
  EXPECT_EQ(c.def.u.td.x_value, 75 << 16);
  EXPECT_EQ(c.def.u.td.y_value, 25 << 16);
}

TEST(HostParams, SlidersAndCheckboxesAtAnyTimeInAnyScale) {
  auto host = MakeRenderHost(64, 64);
  EXPECT_EQ(CheckOut(*host, PARAM_PULSE_LEVEL, 0).def.u.fd.value, 100 << 16);  // the default
  host->SetValue(PARAM_PULSE_LEVEL, Animated({{0.0, 0.0}, {2.0, 50.0}}));
  EXPECT_EQ(CheckOut(*host, PARAM_PULSE_LEVEL, 30).def.u.fd.value, 25 << 16);
  EXPECT_EQ(CheckOut(*host, PARAM_PULSE_LEVEL, 600, 600).def.u.fd.value, 25 << 16);
  EXPECT_EQ(CheckOut(*host, PARAM_PULSE_LEVEL, -30).def.u.fd.value, 0);
  EXPECT_EQ(CheckOut(*host, PARAM_PULSE_LEVEL, 3).def.u.fd.value, 163840);  // 2.5 in 16.16
  EXPECT_EQ(CheckOut(*host, PARAM_BUMP_MAP, 0).def.u.bd.value, 0);
  host->SetValue(PARAM_BUMP_MAP, Animated({{0.0, 0.0, true}, {1.0, 1.0, true}}));
  EXPECT_EQ(CheckOut(*host, PARAM_BUMP_MAP, 29).def.u.bd.value, 0);
  EXPECT_EQ(CheckOut(*host, PARAM_BUMP_MAP, 30).def.u.bd.value, 1);
  EXPECT_EQ(host->OpenCheckouts(), 0);
}

// A sourced control is asked at each checkout for the time in the units the effect gave;
// one it cannot read fails that checkout, which then holds nothing open.
TEST(HostParams, SourcedValuesAreAskedAtEachCheckoutsOwnTime) {
  auto host = MakeRenderHost(64, 64);
  std::vector<std::pair<int32_t, uint32_t>> asked;
  host->SetValue(PARAM_PULSE_LEVEL,
                 Animated(hostsim::ValueSource([&](int32_t time, uint32_t scale, double& value) {
                   asked.push_back({time, scale});
                   value = time * 0.5;
                   return time >= 0;
                 })));
  EXPECT_EQ(CheckOut(*host, PARAM_PULSE_LEVEL, 7, 30000).def.u.fd.value, 229376);  // 3.5
  EXPECT_EQ(CheckOut(*host, PARAM_PULSE_LEVEL, 1000, 30000).def.u.fd.value, 500 << 16);
  EXPECT_EQ(CheckOut(*host, PARAM_PULSE_LEVEL, -1, 30000).err, PF_Err_INTERNAL_STRUCT_DAMAGED);
  // A command's own values at a time scale of 0: a source cannot be asked (and is not),
  // keys are read at 0 s.
  host->settings().time_scale = 0;
  EXPECT_EQ(host->Send(PF_Cmd_ABOUT), PF_Err_INTERNAL_STRUCT_DAMAGED);
  host->SetValue(PARAM_PULSE_LEVEL, Animated({{0.0, 5.0}, {1.0, 6.0}}));
  EXPECT_EQ(host->Send(PF_Cmd_ABOUT), PF_Err_NONE);
  host->settings().time_scale = 30;
  const std::vector<std::pair<int32_t, uint32_t>> expected = {
      {7, 30000}, {1000, 30000}, {-1, 30000}};
  EXPECT_EQ(asked, expected);
  host->SetValue(PARAM_BUMP_MAP,
                 Animated(hostsim::ValueSource([](int32_t time, uint32_t, double& value) {
                   value = time > 10;
                   return true;
                 })));
  EXPECT_EQ(CheckOut(*host, PARAM_BUMP_MAP, 10).def.u.bd.value, 0);
  EXPECT_EQ(CheckOut(*host, PARAM_BUMP_MAP, 11).def.u.bd.value, 1);
  EXPECT_EQ(host->OpenCheckouts(), 0);
  EXPECT_TRUE(host->TakeViolations().empty());
}

TEST(HostParams, RefusesWhatARealHostRefuses) {
  auto host = MakeRenderHost(64, 64);
  EXPECT_EQ(CheckOut(*host, 6, 0).err, PF_Err_INVALID_INDEX);
  EXPECT_EQ(CheckOut(*host, -1, 0).err, PF_Err_INVALID_INDEX);
  EXPECT_EQ(CheckOut(*host, PARAM_AMPLITUDE, 0, 0).err, PF_Err_BAD_CALLBACK_PARAM);
  host->faults().FailNth(HostCall::kCheckoutParam, 2, 555);
  EXPECT_EQ(CheckOut(*host, PARAM_AMPLITUDE, 0).err, PF_Err_NONE);
  EXPECT_EQ(CheckOut(*host, PARAM_AMPLITUDE, 0).err, 555);
  EXPECT_EQ(CheckOut(*host, PARAM_AMPLITUDE, 0).err, PF_Err_NONE);
  EXPECT_EQ(host->OpenCheckouts(), 0);
}

TEST(HostParams, OpenCheckoutsAreCountedUntilCheckedIn) {
  hostsim::HostSettings settings;
  settings.print_violations = false;
  auto host = MakeSetUpHost(settings);
  hostsim::HostState& state = host->state();
  state.RefreshInData();
  PF_ParamDef a{}, b{};
  ASSERT_EQ(state.in_data.inter.checkout_param(state.in_data.effect_ref, 2, 0, 1, 30, &a), 0);
  ASSERT_EQ(state.in_data.inter.checkout_param(state.in_data.effect_ref, 3, 0, 1, 30, &b), 0);
  EXPECT_EQ(host->OpenCheckouts(), 2);
  state.in_data.inter.checkin_param(state.in_data.effect_ref, &a);
  EXPECT_EQ(host->OpenCheckouts(), 1);
  EXPECT_TRUE(host->TakeViolations().empty());
  state.in_data.inter.checkin_param(state.in_data.effect_ref, &a);  // twice
  EXPECT_EQ(host->StrayCheckins(), 1);
  EXPECT_EQ(host->TakeViolations().size(), 1u);
  state.in_data.inter.checkin_param(state.in_data.effect_ref, &b);
  EXPECT_EQ(host->OpenCheckouts(), 0);
}

}  // namespace

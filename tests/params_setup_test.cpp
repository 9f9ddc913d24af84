// The five declarations, as the host receives them.
#include <cstring>

#include "entry/param_table.h"
#include "gbk.h"
#include "hostsim/host_calls.h"
#include "test_support.h"

namespace {

using undulor_test::Hex;
using undulor_test::Utf8ToGbk;

constexpr PF_Fixed Fix(double v) { return static_cast<PF_Fixed>(v * 65536.0); }

struct Expected {
  PF_ParamType type;
  const char* label_utf8;
  size_t label_bytes;
  PF_Fixed valid_min, valid_max, slider_min, slider_max, dephault;
  A_short precision;
};

const Expected kExpected[] = {
    {PF_Param_POINT, "中心", 4, 0, 0, 0, 0, 0, 0},
    {PF_Param_FIX_SLIDER, "脉冲电平（动画）", 16, Fix(-10000), Fix(10000), Fix(-100), Fix(100),
     Fix(100), 1},
    {PF_Param_FIX_SLIDER, "时间跨度（秒）", 14, 0, Fix(10), 0x1999, Fix(2), Fix(1), 2},
    {PF_Param_FIX_SLIDER, "振幅", 4, Fix(-10000), Fix(10000), 0, Fix(500), Fix(100), 1},
    {PF_Param_CHECKBOX, "渲染凹凸贴图（RGBA）", 20, 0, 0, 0, 0, 0, 0},
};

TEST(ParamsSetup, DeclaresFiveControlsInOrderByteForByte) {
  auto host = undulor_test::MakeHost();
  ASSERT_EQ(host->Send(PF_Cmd_PARAMS_SETUP), PF_Err_NONE);
  EXPECT_EQ(host->out_data().num_params, 6);
  const auto& decls = host->declarations();
  ASSERT_EQ(decls.size(), 5u);
  const auto adds = host->trace().Of(hostsim::HostCall::kAddParam);
  ASSERT_EQ(adds.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    const PF_ParamDef& d = decls[i];
    const Expected& e = kExpected[i];
    SCOPED_TRACE("parameter " + std::to_string(i + 1));
    EXPECT_EQ(adds[i].Int("index"), -1);  // appended
    EXPECT_EQ(d.uu.id, static_cast<A_long>(i + 1));
    EXPECT_EQ(d.param_type, e.type);
    EXPECT_EQ(d.ui_flags, 0);
    EXPECT_EQ(d.ui_width, 0);
    EXPECT_EQ(d.ui_height, 0);
    EXPECT_EQ(d.flags, 0);
    const std::string label = Utf8ToGbk(e.label_utf8);
    ASSERT_EQ(label.size(), e.label_bytes);
    if (e.type == PF_Param_CHECKBOX) {
      EXPECT_STREQ(d.name, "");
      ASSERT_NE(d.u.bd.u.nameptr, nullptr);
      EXPECT_EQ(Hex(d.u.bd.u.nameptr), Hex(label));
      EXPECT_EQ(d.u.bd.value, 0);
      EXPECT_EQ(d.u.bd.dephault, 0);
    } else {
      EXPECT_EQ(Hex(d.name), Hex(label));
    }
    if (e.type == PF_Param_POINT) {
      EXPECT_EQ(d.u.td.x_dephault, Fix(50));
      EXPECT_EQ(d.u.td.y_dephault, Fix(50));
      EXPECT_EQ(d.u.td.x_value, Fix(50));
      EXPECT_EQ(d.u.td.y_value, Fix(50));
      EXPECT_EQ(d.u.td.restrict_bounds, 0);
    }
    if (e.type == PF_Param_FIX_SLIDER) {
      EXPECT_EQ(d.u.fd.valid_min, e.valid_min);
      EXPECT_EQ(d.u.fd.valid_max, e.valid_max);
      EXPECT_EQ(d.u.fd.slider_min, e.slider_min);
      EXPECT_EQ(d.u.fd.slider_max, e.slider_max);
      EXPECT_EQ(d.u.fd.dephault, e.dephault);
      EXPECT_EQ(d.u.fd.value, e.dephault);
      EXPECT_EQ(d.u.fd.precision, e.precision);
      EXPECT_EQ(d.u.fd.display_flags, 0);
      EXPECT_STREQ(d.u.fd.value_str, "");
      EXPECT_STREQ(d.u.fd.value_desc, "");
    }
  }
}

TEST(ParamsSetup, CheckboxTextIsHandedOverByPointerNotCopied) {
  auto host = undulor_test::MakeHost();
  ASSERT_EQ(host->Send(PF_Cmd_PARAMS_SETUP), PF_Err_NONE);
  // The effect's own stored text, not a copy of it.
  EXPECT_EQ(host->declarations()[4].u.bd.u.nameptr, kParamTable[4].label);
}

TEST(ParamsSetup, ARefusedDeclarationStopsAndLeavesNumParamsUnset) {
  for (uint64_t refused = 1; refused <= 5; ++refused) {
    auto host = undulor_test::MakeHost();
    host->out_data().num_params = -7;
    host->faults().FailNth(hostsim::HostCall::kAddParam, refused, 1234);
    EXPECT_EQ(host->Send(PF_Cmd_PARAMS_SETUP), 1234) << "refused " << refused;
    EXPECT_EQ(host->out_data().num_params, -7) << "refused " << refused;
    EXPECT_EQ(host->faults().Count(hostsim::HostCall::kAddParam), refused);
    EXPECT_EQ(host->declarations().size(), refused - 1);
  }
}

}  // namespace

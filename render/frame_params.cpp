#include "render/frame_params.h"

#include <cstring>

#include "effect/render_context.h"
#include "render/fixed_math.h"

namespace {

// The definition as the checkout left it: the value is taken before the check-in, which
// a host may use to clear it.
PF_ParamDef CheckoutAndCheckin(const PF_InData& in_data, PF_ParamIndex index, A_long time,
                               A_long time_step, A_u_long time_scale) {
  PF_ParamDef def;
  std::memset(&def, 0, sizeof def);
  in_data.inter.checkout_param(in_data.effect_ref, index, time, time_step, time_scale, &def);
  const PF_ParamDef value = def;
  in_data.inter.checkin_param(in_data.effect_ref, &def);
  return value;
}

}  // namespace

double ReadFixedParam(const PF_InData& in_data, PF_ParamIndex index, A_long time,
                      A_long time_step, A_u_long time_scale) {
  return FixedToDouble(CheckoutAndCheckin(in_data, index, time, time_step, time_scale).u.fd.value);
}

FrameParams ReadFrameParams(const PF_InData& in_data) {
  const A_long t = in_data.current_time;
  const A_long step = in_data.time_step;
  const A_u_long scale = in_data.time_scale;
  FrameParams p;
  p.span = ReadFixedParam(in_data, PARAM_TIME_SPAN, t, step, scale);
  p.amplitude = ReadFixedParam(in_data, PARAM_AMPLITUDE, t, step, scale) * 0.01;
  const PF_ParamDef center = CheckoutAndCheckin(in_data, PARAM_CENTER, t, step, scale);
  p.center_x = FixedToDouble(center.u.td.x_value);
  p.center_y = FixedToDouble(center.u.td.y_value);
  p.bump = CheckoutAndCheckin(in_data, PARAM_BUMP_MAP, t, step, scale).u.bd.value != 0;
  return p;
}

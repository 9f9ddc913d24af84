#include "render/frame_params.h"

#include <cstring>

#include "effect/render_context.h"
#include "render/fixed_math.h"

namespace {

// The definition as the checkout left it: the value is taken before the check-in, after
// which the definition is the host's again.
PF_Err CheckoutAndCheckin(const PF_InData& in_data, PF_ParamIndex index, A_long time,
                          A_long time_step, A_u_long time_scale, PF_ParamDef& value) {
  PF_ParamDef def;
  std::memset(&def, 0, sizeof def);
  if (PF_Err err = in_data.inter.checkout_param(in_data.effect_ref, index, time, time_step,
                                                time_scale, &def)) {
    return err;
  }
  value = def;
  in_data.inter.checkin_param(in_data.effect_ref, &def);
  return PF_Err_NONE;
}

}  // namespace

PF_Err ReadFixedParam(const PF_InData& in_data, PF_ParamIndex index, A_long time,
                      A_long time_step, A_u_long time_scale, double& value) {
  PF_ParamDef def;
  if (PF_Err err = CheckoutAndCheckin(in_data, index, time, time_step, time_scale, def)) return err;
  value = FixedToDouble(def.u.fd.value);
  return PF_Err_NONE;
}

PF_Err ReadFrameParams(const PF_InData& in_data, FrameParams& p) {
  const A_long t = in_data.current_time;
  const A_long step = in_data.time_step;
  const A_u_long scale = in_data.time_scale;
  if (PF_Err err = ReadFixedParam(in_data, PARAM_TIME_SPAN, t, step, scale, p.span)) return err;
  if (PF_Err err = ReadFixedParam(in_data, PARAM_AMPLITUDE, t, step, scale, p.amplitude)) return err;
  p.amplitude *= 0.01;
  PF_ParamDef def;
  if (PF_Err err = CheckoutAndCheckin(in_data, PARAM_CENTER, t, step, scale, def)) return err;
  p.center_x = FixedToDouble(def.u.td.x_value);
  p.center_y = FixedToDouble(def.u.td.y_value);
  if (PF_Err err = CheckoutAndCheckin(in_data, PARAM_BUMP_MAP, t, step, scale, def)) return err;
  p.bump = def.u.bd.value != 0;
  return PF_Err_NONE;
}

// in_data->inter: add_param, checkout_param and checkin_param, abort and progress; the
// audio and custom-UI callbacks are not offered.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "hostsim/host_state.h"
#include "hostsim/unimplemented.h"

namespace hostsim {

namespace {

// What a checked-in definition holds: as a fixed-point value about -23130.
constexpr unsigned char kCheckedInPattern = 0xA5;

// To the nearest 16.16 value, halves away from zero (as std::round, without a library
// call per checkout), held to 32 bits; not a number is 0.
PF_Fixed ToFixed(double v) {
  const double f = v * 65536.0;
  if (!(f == f)) return 0;
  if (f >= 2147483647.0) return INT32_MAX;
  if (f <= -2147483648.0) return INT32_MIN;
  const int64_t t = static_cast<int64_t>(f);  // toward zero
  const double frac = f - static_cast<double>(t);  // exact
  const int64_t r = t + (frac >= 0.5 ? 1 : frac <= -0.5 ? -1 : 0);
  return static_cast<PF_Fixed>(std::clamp<int64_t>(r, INT32_MIN, INT32_MAX));
}

double Ratio(const PF_RationalScale& r) {
  return r.den ? static_cast<double>(r.num) / static_cast<double>(r.den) : 1.0;
}

// The layer's size in buffer pixels at the current downsampling.
double LayerExtent(const HostState& state, bool horizontal) {
  const HostSettings& s = state.settings;
  const A_long full = horizontal ? s.layer_width : s.layer_height;
  if (full > 0) return full * Ratio(horizontal ? s.downsample_x : s.downsample_y);
  if (state.layer) return horizontal ? state.layer->width : state.layer->height;
  return 0.0;
}

PF_Err AddParam(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def) {
  HostState& state = *StateOf(effect_ref);
  // Declarations are made while the host sets up the parameters, and only then.
  if (!state.CallAllowed("add_param", {PF_Cmd_PARAMS_SETUP})) return PF_Err_BAD_CALLBACK_PARAM;
  PF_Err err = state.faults.OnCall(HostCall::kAddParam);
  if (!err && !def) err = PF_Err_BAD_CALLBACK_PARAM;
  const PF_ParamIndex next = static_cast<PF_ParamIndex>(state.params.size());
  if (!err && index != -1 && index != next) err = PF_Err_INVALID_INDEX;
  state.trace.Record(EventBuilder(HostCall::kAddParam)
                         .Int("index", index)
                         .Int("param_type", def ? def->param_type : -1)
                         .Int("id", def ? def->uu.id : -1)
                         .Done(err));
  if (err) return err;
  ParamSlot slot;
  slot.declared = *def;
  slot.declared.name[PF_MAX_EFFECT_PARAM_NAME_LEN] = '\0';
  state.params.push_back(slot);
  return PF_Err_NONE;
}

// Parameters are the command's: a host takes checkouts on the thread it sent the command
// on, and refuses them from the threads of an iteration.
bool OnCommandThread(HostState& state, const char* call) {
  if (t_command_host == &state) return true;
  state.Violation(std::string(call) + " called on a thread other than the command's");
  return false;
}

PF_Err CheckoutParam(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time,
                     A_long time_step, A_u_long time_scale, PF_ParamDef* param) {
  HostState& state = *StateOf(effect_ref);
  if (!OnCommandThread(state, "checkout_param")) return PF_Err_BAD_CALLBACK_PARAM;
  // There are no parameters to read before the instance has them all: not while the
  // host loads the effect, nor while the effect declares them.
  if (!state.CallAllowedExcept("checkout_param", {PF_Cmd_ABOUT, PF_Cmd_GLOBAL_SETUP,
                                                  PF_Cmd_GLOBAL_SETDOWN, PF_Cmd_PARAMS_SETUP})) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  PF_Err err = state.faults.OnCommandThreadCall(HostCall::kCheckoutParam);
  if (!err && (!param || time_scale == 0)) err = PF_Err_BAD_CALLBACK_PARAM;
  if (!err && (index < 0 || static_cast<size_t>(index) >= state.params.size())) {
    err = PF_Err_INVALID_INDEX;
  }
  // An effect reads a control's history with thousands of checkouts a frame: the event
  // is only built when it is kept.
  if (state.trace.enabled) {
    state.trace.Record(EventBuilder(HostCall::kCheckoutParam)
                           .Int("index", index)
                           .Int("time", what_time)
                           .Int("time_step", time_step)
                           .Int("time_scale", time_scale)
                           .Done(err));
  }
  if (!err) err = FillParamValue(state, index, what_time, time_scale, *param);
  if (err) return err;
  state.open_checkouts.push_back(param);
  return PF_Err_NONE;
}

// A check-in the host refuses still takes the parameter back: the failure is reported,
// the bookkeeping is done. The definition is the host's again from here on, and is
// overwritten so that an effect that still reads it reads nonsense, not the value.
PF_Err CheckinParam(PF_ProgPtr effect_ref, PF_ParamDef* param) {
  HostState& state = *StateOf(effect_ref);
  if (!OnCommandThread(state, "checkin_param")) return PF_Err_BAD_CALLBACK_PARAM;
  const PF_Err err = state.faults.OnCommandThreadCall(HostCall::kCheckinParam);
  if (state.trace.enabled) {
    state.trace.Record(EventBuilder(HostCall::kCheckinParam)
                           .Int("index", param ? param->uu.id : -1)
                           .Done(err));
  }
  std::vector<const PF_ParamDef*>& open = state.open_checkouts;
  const auto it = std::find(open.rbegin(), open.rend(), param);  // most often the last one
  if (it == open.rend()) {
    ++state.stray_checkins;
    state.Violation("checkin_param of a definition that is not checked out");
    return err;
  }
  *it = open.back();
  open.pop_back();
  std::memset(param, kCheckedInPattern, sizeof *param);
  return err;
}

// PF_Interrupt_CANCEL once the user has asked the host to stop.
PF_Err Abort(PF_ProgPtr effect_ref) {
  HostState& state = *StateOf(effect_ref);
  PF_Err err = state.faults.OnCall(HostCall::kAbort);
  if (!err && state.abort_requested.load(std::memory_order_relaxed)) err = PF_Interrupt_CANCEL;
  return err;
}

PF_Err Progress(PF_ProgPtr effect_ref, A_long current, A_long total) {
  HostState& state = *StateOf(effect_ref);
  PF_Err err = state.faults.OnCall(HostCall::kProgress);
  if (state.trace.enabled) {
    state.trace.Record(EventBuilder(HostCall::kProgress).Int("current", current).Int("total", total).Done(err));
  }
  if (!err && state.abort_requested.load(std::memory_order_relaxed)) err = PF_Interrupt_CANCEL;
  return err;
}

}  // namespace

#define UNIMPLEMENTED_INTER(member) \
  inter.member = HOSTSIM_UNIMPLEMENTED(decltype(inter.member), "inter." #member)

void InstallInteractCallbacks(PF_InteractCallbacks& inter) {
  inter = PF_InteractCallbacks{};
  inter.add_param = AddParam;
  inter.checkout_param = CheckoutParam;
  inter.checkin_param = CheckinParam;
  inter.abort = Abort;
  inter.progress = Progress;
  UNIMPLEMENTED_INTER(register_ui);
  UNIMPLEMENTED_INTER(checkout_layer_audio);
  UNIMPLEMENTED_INTER(checkin_layer_audio);
  UNIMPLEMENTED_INTER(get_audio_data);
}

PF_Err FillParamValue(HostState& state, PF_ParamIndex index, A_long time, A_u_long time_scale,
                      PF_ParamDef& def) {
  if (index < 0 || static_cast<size_t>(index) >= state.params.size()) return PF_Err_INVALID_INDEX;
  ParamSlot& slot = state.params[static_cast<size_t>(index)];
  def = slot.declared;
  const HostSettings& s = state.settings;
  switch (def.param_type) {
    case PF_Param_LAYER:
      std::memset(&def.u.ld, 0, sizeof def.u.ld);
      if (state.layer) def.u.ld = *state.layer;
      break;
    case PF_Param_FIX_SLIDER:
      if (slot.has_value) {
        double v = 0.0;
        // A sourced value the host cannot read is the host's failure, not the effect's.
        if (!slot.value.AtTime(time, time_scale, v, &slot.hint))
          return PF_Err_INTERNAL_STRUCT_DAMAGED;
        def.u.fd.value = ToFixed(v);
      } else {
        def.u.fd.value = def.u.fd.dephault;
      }
      break;
    case PF_Param_POINT:
      if (slot.has_value) {
        const double seconds = time_scale ? static_cast<double>(time) / time_scale : 0.0;
        def.u.td.x_value = ToFixed(slot.x.At(seconds) * Ratio(s.downsample_x));
        def.u.td.y_value = ToFixed(slot.y.At(seconds) * Ratio(s.downsample_y));
      } else {
        // Defaults are percent of the layer.
        def.u.td.x_value = ToFixed(def.u.td.x_dephault / 65536.0 / 100.0 * LayerExtent(state, true));
        def.u.td.y_value =
            ToFixed(def.u.td.y_dephault / 65536.0 / 100.0 * LayerExtent(state, false));
      }
      break;
    case PF_Param_CHECKBOX:
      if (slot.has_value) {
        double v = 0.0;
        if (!slot.value.AtTime(time, time_scale, v)) return PF_Err_INTERNAL_STRUCT_DAMAGED;
        def.u.bd.value = v != 0.0;
      } else {
        def.u.bd.value = def.u.bd.dephault;
      }
      break;
    default:
      break;
  }
  return PF_Err_NONE;
}

}  // namespace hostsim

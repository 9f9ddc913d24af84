// "PF World Suite" 2: the pixel format of a world. The host makes and disposes of the
// worlds of a frame itself; it does not offer that to effects.
#include "hostsim/host_state.h"
#include "hostsim/unimplemented.h"

namespace hostsim {

namespace {

PF_Err GetPixelFormat(const PF_EffectWorld* world, PF_PixelFormat* pixel_format) {
  HostState* state = CurrentHost();
  if (!state) return PF_Err_BAD_CALLBACK_PARAM;
  PF_Err err = state->faults.OnCall(HostCall::kGetPixelFormat);
  Depth depth{};
  if (!err && (!pixel_format || !WorldDepth(world, depth))) err = PF_Err_BAD_CALLBACK_PARAM;
  if (!err && !state->WorldAllowed(world, false, "PF_GetPixelFormat"))
    err = PF_Err_BAD_CALLBACK_PARAM;
  state->trace.Record(EventBuilder(HostCall::kGetPixelFormat).Done(err));
  if (err) return err;
  *pixel_format = state->faults.pixel_format_unknown ? PF_PixelFormat_INVALID : PixelFormatOf(depth);
  return PF_Err_NONE;
}

const PF_WorldSuite2 kWorldSuite = {
    HOSTSIM_UNIMPLEMENTED(decltype(PF_WorldSuite2::PF_NewWorld), "PF_NewWorld"),
    HOSTSIM_UNIMPLEMENTED(decltype(PF_WorldSuite2::PF_DisposeWorld), "PF_DisposeWorld"),
    GetPixelFormat};

}  // namespace

const PF_WorldSuite2* WorldSuite() { return &kWorldSuite; }

}  // namespace hostsim

#include "effect/effect_info.h"
#include "entry/handlers.h"

PF_Err HandleGlobalSetup(PF_InData*, PF_OutData* out_data) {
  out_data->my_version = EFFECT_VERSION;
  out_data->out_flags |= static_cast<PF_OutFlags>(kGlobalOutFlags);
  out_data->out_flags2 |= static_cast<PF_OutFlags2>(kGlobalOutFlags2);
  return PF_Err_NONE;
}

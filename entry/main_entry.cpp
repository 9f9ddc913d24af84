#include "entry/main_entry.h"

#include <new>

#include "entry/handlers.h"
#include "effect/render_context.h"

namespace {

PF_Err Dispatch(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                PF_LayerDef* output, void* extra) {
  // The host's command numbers are compared unsigned, so negative ones are unknown too.
  switch (static_cast<A_u_long>(cmd)) {
    case PF_Cmd_ABOUT:
      return HandleAbout(in_data, out_data);
    case PF_Cmd_GLOBAL_SETUP:
      return HandleGlobalSetup(in_data, out_data);
    case PF_Cmd_PARAMS_SETUP:
      return HandleParamsSetup(in_data, out_data);
    case PF_Cmd_RENDER: {
      RenderContext ctx(in_data, out_data, params);
      return HandleRender(ctx, output);
    }
    case PF_Cmd_SMART_PRE_RENDER: {
      RenderContext ctx(in_data, out_data, params);
      return HandleSmartPreRender(ctx, static_cast<PF_PreRenderExtra*>(extra));
    }
    case PF_Cmd_SMART_RENDER: {
      RenderContext ctx(in_data, out_data, params);
      return HandleSmartRender(ctx, static_cast<PF_SmartRenderExtra*>(extra));
    }
    default:
      return PF_Err_NONE;
  }
}

}  // namespace

// The only place exceptions are caught: nothing may unwind into the host. The context's
// suites are released by its destructor on the way here.
extern "C" PF_Err MainEntry(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                            PF_ParamDef* params[], PF_LayerDef* output, void* extra) {
  try {
    return Dispatch(cmd, in_data, out_data, params, output, extra);
  } catch (const std::bad_alloc&) {
    return PF_Err_OUT_OF_MEMORY;
  } catch (PF_Err err) {
    return err;
  } catch (...) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
}

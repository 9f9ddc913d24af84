#include "entry/clamp_rect.h"
#include "entry/handlers.h"
#include "effect/param_ids.h"

namespace {

// The 1 x 1 probe that learns the input's full rectangle; the real checkout that the
// smart render reads its pixels from is kInputCheckoutId.
constexpr A_long kProbeCheckoutId = 9999;

// Stores the input's rectangle in a new, locked 16-byte handle. Without a handle or its
// memory the frame goes on without pre-render data.
void StorePreRenderRect(RenderContext& ctx, const PF_LRect& input_rect,
                        PF_PreRenderOutput& output) {
  SuiteCache suites(ctx.in_data->pica_basicP);
  const PF_HandleSuite1& handles = suites.Get<PF_HandleSuite1>();
  PF_Handle handle = handles.host_new_handle(sizeof(PreRenderRect));
  if (!handle) return;
  handles.host_lock_handle(handle);
  auto* rect = static_cast<PreRenderRect*>(*handle);
  if (!rect) {
    // Handed to nobody, the handle would outlive the frame.
    handles.host_dispose_handle(handle);
    return;
  }
  output.pre_render_data = handle;
  *rect = {input_rect.left, input_rect.top, input_rect.right, input_rect.bottom};
}

}  // namespace

PF_Err HandleSmartPreRender(RenderContext& ctx, PF_PreRenderExtra* extra) {
  const PF_InData& in = *ctx.in_data;
  PF_RenderRequest request = extra->input->output_request;
  request.preserve_rgb_of_zero_alpha = 0;
  request.field = PF_Field_FRAME;
  request.rect = {0, 0, 1, 1};

  PF_CheckoutResult probe = {};
  if (PF_Err err = extra->cb->checkout_layer(in.effect_ref, PARAM_INPUT, kProbeCheckoutId, &request,
                                             in.current_time, in.time_step, in.time_scale, &probe)) {
    return err;
  }
  const PF_LRect max_rect = probe.max_result_rect;
  request.rect = max_rect;  // always the whole input

  PF_CheckoutResult input = {};
  if (PF_Err err = extra->cb->checkout_layer(in.effect_ref, PARAM_INPUT, kInputCheckoutId, &request,
                                             in.current_time, in.time_step, in.time_scale, &input)) {
    return err;
  }

  PF_PreRenderOutput& output = *extra->output;
  output.max_result_rect = max_rect;
  output.result_rect = extra->input->output_request.rect;
  ClampRectTo(output.max_result_rect, output.result_rect);
  if (IsEmptyRect(output.result_rect)) return PF_Err_NONE;

  StorePreRenderRect(ctx, input.max_result_rect, output);
  return PF_Err_NONE;
}

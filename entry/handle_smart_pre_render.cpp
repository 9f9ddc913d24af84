#include <new>

#include "entry/clamp_rect.h"
#include "entry/handlers.h"
#include "effect/param_ids.h"

namespace {

// The 1 x 1 probe that learns the input's full rectangle; the real checkout that the
// smart render reads its pixels from is kInputCheckoutId.
constexpr A_long kProbeCheckoutId = 9999;

// Releases what StorePreRenderRect made. The host calls it once it is done with the
// data, with nothing but the data: so the data is the effect's own allocation, which
// needs no host suite to be released.
void DeletePreRenderRect(void* data) { delete static_cast<PreRenderRect*>(data); }

// Hands the input's rectangle to the render as the pre-render data. Without memory for
// it the frame goes on without pre-render data, which the render reports.
void StorePreRenderRect(const PF_LRect& input_rect, PF_PreRenderOutput& output) {
  auto* rect = new (std::nothrow)
      PreRenderRect{input_rect.left, input_rect.top, input_rect.right, input_rect.bottom};
  if (!rect) return;
  output.pre_render_data = rect;
  output.delete_pre_render_data_func = DeletePreRenderRect;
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

  StorePreRenderRect(input.max_result_rect, output);
  return PF_Err_NONE;
}

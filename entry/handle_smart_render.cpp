#include "entry/clamp_rect.h"
#include "entry/handlers.h"
#include "render/render_core.h"

// The input pixels are never checked back in: the host releases them after the render.
PF_Err HandleSmartRender(RenderContext& ctx, PF_SmartRenderExtra* extra) {
  const PF_InData& in = *ctx.in_data;
  PF_EffectWorld* input = nullptr;
  PF_EffectWorld* output = nullptr;
  if (PF_Err err = extra->cb->checkout_layer_pixels(in.effect_ref, kInputCheckoutId, &input)) {
    return err;
  }
  if (PF_Err err = extra->cb->checkout_output(in.effect_ref, &output)) return err;
  if (!input || !output) return PF_Err_NONE;

  ctx.input = input;
  ctx.output = output;
  ctx.smart_extra = extra;

  if (IsEmptyRect(extra->input->output_request.rect)) {
    return in.utils->fill(in.effect_ref, nullptr, nullptr, output);
  }
  if (input->width > 0 && input->height > 0 && output->width > 0 && output->height > 0) {
    return RenderCore(ctx);
  }
  return PF_Err_NONE;
}

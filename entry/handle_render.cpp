#include "entry/handlers.h"
#include "effect/param_ids.h"
#include "render/render_core.h"

PF_Err HandleRender(RenderContext& ctx, PF_EffectWorld* output) {
  ctx.output = output;
  ctx.input = &ctx.params[PARAM_INPUT]->u.ld;
  ctx.smart_extra = nullptr;
  return RenderCore(ctx);
}

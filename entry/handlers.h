// One handler per host command the effect answers.
#pragma once

#include "effect/render_context.h"
#include "host/effect_records.h"
#include "host/smart_render.h"

PF_Err HandleAbout(PF_InData* in_data, PF_OutData* out_data);
PF_Err HandleGlobalSetup(PF_InData* in_data, PF_OutData* out_data);
PF_Err HandleParamsSetup(PF_InData* in_data, PF_OutData* out_data);
PF_Err HandleRender(RenderContext& ctx, PF_EffectWorld* output);
PF_Err HandleSmartPreRender(RenderContext& ctx, PF_PreRenderExtra* extra);
PF_Err HandleSmartRender(RenderContext& ctx, PF_SmartRenderExtra* extra);

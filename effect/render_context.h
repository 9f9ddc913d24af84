// The per-command record of a render command: the host's borrowed records, the worlds
// once known, and the suites acquired for the command.
#pragma once

#include "effect/effect_info.h"
#include "effect/param_ids.h"
#include "host/effect_records.h"
#include "host/smart_render.h"
#include "host/suite_cache.h"

struct RenderContext {
  RenderContext(PF_InData* in, PF_OutData* out, PF_ParamDef** param_list)
      : in_data(in), out_data(out), params(param_list), suites(in->pica_basicP) {}

  PF_InData* in_data;
  PF_OutData* out_data;
  PF_ParamDef** params;  // element 0 is the input layer
  PF_EffectWorld* output = nullptr;
  PF_EffectWorld* input = nullptr;
  PF_SmartRenderExtra* smart_extra = nullptr;  // null on the classic render path
  SuiteCache suites;  // released when the command ends, by return or by exception
  PF_PixelFormat pixel_format = PF_PixelFormat_INVALID;
};

// The pre-render data: the input layer's whole rectangle, in layer coordinates at the
// current downsampling. The effect allocates it and the host releases it through the
// effect's deleter.
struct PreRenderRect {
  A_long left, top, right, bottom;
};
static_assert(sizeof(PreRenderRect) == 16);

// The input layer's checkout: made in pre-render, its pixels taken in smart render.
constexpr A_long kInputCheckoutId = 0;

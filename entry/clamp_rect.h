// Rectangle helpers of the SmartFX negotiation.
#pragma once

#include "host/effect_types.h"
#include "host/rect_util.h"

// Clamps each edge of `rect` into `bounds`; an empty `bounds` replaces `rect`.
void ClampRectTo(const PF_LRect& bounds, PF_LRect& rect);

// Rectangle helpers of the SmartFX negotiation.
#pragma once

#include "host/effect_types.h"

inline bool IsEmptyRect(const PF_LRect& r) { return r.left >= r.right || r.top >= r.bottom; }

// Clamps each edge of `rect` into `bounds`; an empty `bounds` replaces `rect`.
void ClampRectTo(const PF_LRect& bounds, PF_LRect& rect);

// Rectangle helpers on the host's PF_LRect.
#pragma once

#include "host/effect_types.h"

// The host's rule: empty when left >= right or top >= bottom.
inline bool IsEmptyRect(const PF_LRect& r) { return r.left >= r.right || r.top >= r.bottom; }

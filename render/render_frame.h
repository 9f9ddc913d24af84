// One frame at one pixel depth, from the controls at the current time to the output.
#pragma once

#include "effect/render_context.h"

template <class Pixel>
PF_Err RenderFrame(RenderContext& ctx);

extern template PF_Err RenderFrame<PF_Pixel8>(RenderContext&);
extern template PF_Err RenderFrame<PF_Pixel16>(RenderContext&);
extern template PF_Err RenderFrame<PF_PixelFloat>(RenderContext&);

// The one render path shared by the classic and the SmartFX commands.
#pragma once

#include "effect/render_context.h"

// The pixel format of ctx.output, cached in ctx.pixel_format. Without the host's World
// suite it falls back to the world's flags, which cannot tell float worlds apart.
PF_PixelFormat QueryPixelFormat(RenderContext& ctx);

// Runs the frame renderer for the output's depth; an unknown format is 516.
PF_Err RenderCore(RenderContext& ctx);

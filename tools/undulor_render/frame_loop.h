// The frames of a render, one at a time, through the stand-in host: each is rendered,
// written, added to the contact sheet and traced before the next starts.
#pragma once

#include <string>

#include <OpenImageIO/imagebuf.h>

#include "tools/undulor_render/effect_session.h"
#include "tools/undulor_render/output_checks.h"
#include "tools/undulor_render/progress.h"
#include "tools/undulor_render/render_plan.h"

namespace undulor_render {

// `layer` is the input at full resolution; the host sees it at the plan's downsampling.
// It is consumed: only the host's world of it is kept while the frames render. Every
// output is checked before the first frame. Throws a failure naming the frame when the
// effect fails, or naming the file when one cannot be written.
Summary RenderFrames(EffectSession& session, const RenderPlan& plan, OIIO::ImageBuf&& layer,
                     const FrameOutputs& outputs);

}  // namespace undulor_render

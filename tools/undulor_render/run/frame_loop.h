// The frames of a render through the stand-in host, rendered one at a time (the effect
// does not declare thread-safe rendering), while the next input frames are read ahead
// and the finished ones written on other threads; each is traced before the next
// starts.
#pragma once

#include <string>

#include "tools/undulor_render/footage/footage.h"
#include "tools/undulor_render/plan/output_checks.h"
#include "tools/undulor_render/plan/render_plan.h"
#include "tools/undulor_render/run/progress.h"
#include "tools/undulor_render/session/effect_session.h"

namespace undulor_render {

// A line of the tool's own for the trace, before the host's calls: the keys it made.
struct TraceNote {
  std::string json;  // one JSON object; empty: none
};

// The layer at frame f is `footage`'s frame of it, at the plan's size. Every output is
// checked before the first frame. Throws a failure naming the frame when the effect
// fails, or naming the file when one cannot be read or written.
Summary RenderFrames(EffectSession& session, const RenderPlan& plan, Footage& footage,
                     const FrameOutputs& outputs, const TraceNote& note = {});

}  // namespace undulor_render

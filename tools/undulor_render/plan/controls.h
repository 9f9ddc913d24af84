// The effect's five controls as the command line names them: applying the values given
// to the host (checked against the ranges the effect declared) and listing them.
#pragma once

#include <string>

#include "tools/undulor_render/plan/command_line.h"
#include "tools/undulor_render/session/effect_session.h"

namespace undulor_render {

// Sets every control given in `options` on the session's host. Throws a usage error
// naming the control and its valid range for a value outside it.
void ApplyControls(const Options& options, EffectSession& session);

// Throws a usage error, naming --pulse-range, when LOW or HIGH lies outside the pulse
// level's valid range.
void CheckPulseRange(double low, double high, const EffectSession& session);

// What the controls make of the layer over the render, from the values given in `options`
// (the pulse from sound varies) and the declared defaults of the rest.
struct ControlsEffect {
  // Some pixel may come out less than opaque: the bump map may be on, or rings may form
  // (the pulse level changes while the amplitude and the time span are not all 0);
  // otherwise the effect gives the layer back as it is.
  bool may_make_transparent = true;
  bool always_bump_map = false;  // every frame is the bump map
};
ControlsEffect EffectOfControls(const Options& options, const EffectSession& session);

// One line per declared control: index, option, label in UTF-8, type, ranges, default.
std::string ListControls(const EffectSession& session);

}  // namespace undulor_render

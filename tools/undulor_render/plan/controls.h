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

// One line per declared control: index, option, label in UTF-8, type, ranges, default.
std::string ListControls(const EffectSession& session);

}  // namespace undulor_render

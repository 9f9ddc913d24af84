// --pulse-audio: the pulse level keyed from a sound's loudness, one key a frame from time
// 0 to the last frame rendered, set on the host as a user's keyframes would be.
#pragma once

#include <optional>
#include <string>

#include "hostsim/animated.h"
#include "tools/undulor_render/footage/footage.h"
#include "tools/undulor_render/plan/command_line.h"
#include "tools/undulor_render/plan/render_plan.h"
#include "tools/undulor_render/session/effect_session.h"

namespace undulor_render {

struct PulseAudio {
  std::string source;  // the sound file
  long long frames = 0;
  hostsim::Animated keys;
};

// None without --pulse-audio. Throws a usage error when "input" names an input with no
// sound or the range lies outside the pulse level's, and a failure naming a sound that
// cannot be read.
std::optional<PulseAudio> ApplyPulseAudio(const Options& options, const RenderPlan& plan,
                                          const FootageInfo& input, EffectSession& session);

// The keys as a line of the trace: {"keys":"pulse level","index":2,"source":...,
// "frames":N,"values":"T:V,..."}.
std::string TraceLine(const PulseAudio& pulse);

}  // namespace undulor_render

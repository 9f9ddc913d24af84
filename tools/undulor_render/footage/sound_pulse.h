// The pulse level driven by a sound: one key a frame from the sound's loudness over that
// frame, smoothed by an envelope follower and scaled to a range, so that each beat
// raises the level and starts a ring.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "hostsim/animated.h"
#include "hostsim/numbers.h"

namespace undulor_render {

struct SoundPulse {
  double low = 0, high = 100;  // the level of silence and of the loudest frame
  double attack = 0;           // seconds the level takes to rise to a louder frame (1 - 1/e)
  double release = 0;          // and to fall to a quieter one
};

// `levels` (one a frame, as FrameLoudness gives them) followed with the attack and
// release times: each frame moves toward its level by 1 - exp(-frame / time), all the
// way when the time is 0.
std::vector<double> FollowEnvelope(const std::vector<double>& levels, hostsim::Ratio fps,
                                   double attack, double release);

// One key a frame, frame k at k / fps seconds: the followed levels scaled so that the
// loudest is `high` and silence `low`. All keys are `low` when there is no sound.
hostsim::Animated PulseKeys(const std::vector<double>& levels, hostsim::Ratio fps,
                            const SoundPulse& pulse);

// The keys of `path`'s sound for frames 0 ... frames - 1. Throws a failure naming the file.
hostsim::Animated PulseFromSound(const std::string& path, hostsim::Ratio fps, long long frames,
                                 const SoundPulse& pulse);

// "LOW,HIGH": false with `error` saying what is wrong.
bool ParsePulseRange(std::string_view text, double& low, double& high, std::string& error);

// Keys as the command line takes them, "T:V,T:V,...", for a trace.
std::string FormatKeys(const hostsim::Animated& value);

}  // namespace undulor_render

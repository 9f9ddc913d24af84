// The loudness of a sound file frame by frame: the RMS level of its samples over each
// frame's duration, all channels together, decoded with FFmpeg's libraries (WAV, FLAC,
// MP3, the AAC of a video ...).
#pragma once

#include <string>
#include <vector>

#include "hostsim/numbers.h"

namespace undulor_render {

// Level k covers [k / fps, (k + 1) / fps) of the sound's time, in full-scale units
// (a full-scale sine is 0.707); 0 where there is no sound. Throws a failure naming the
// file when it holds no sound or cannot be decoded.
std::vector<double> FrameLoudness(const std::string& path, hostsim::Ratio fps, long long frames);

}  // namespace undulor_render

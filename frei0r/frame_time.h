// A frei0r host's frame time as the effect's: 1000 units a second, the host's time
// rounded to the nearest unit, so that a frame at t seconds renders as the renderer's
// frame t x R at R frames a second and --time-scale 1000.
#pragma once

#include <optional>
#include <string>

#include "host/effect_types.h"

namespace undulor_frei0r {

inline constexpr A_u_long kTimeScale = 1000;

// The time in units; none when it is not finite or lies outside the host's 32-bit time.
// `in_ms`: the host passes milliseconds (ffmpeg) rather than seconds.
std::optional<A_long> EffectTime(double host_time, bool in_ms);

// The host's time for a message: "1.24 s", "-3.68935e+20 ms".
std::string HostTimeText(double host_time, bool in_ms);

}  // namespace undulor_frei0r

#include "frei0r/frame_time.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace undulor_frei0r {

std::optional<A_long> EffectTime(double host_time, bool in_ms) {
  const double units = std::round(in_ms ? host_time : host_time * kTimeScale);
  // NaN fails both comparisons.
  if (!(units >= double(INT32_MIN) && units <= double(INT32_MAX))) return std::nullopt;
  return static_cast<A_long>(units);
}

std::string HostTimeText(double host_time, bool in_ms) {
  char text[64];
  std::snprintf(text, sizeof text, "%g %s", host_time, in_ms ? "ms" : "s");
  return text;
}

}  // namespace undulor_frei0r

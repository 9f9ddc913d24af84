#include "tools/undulor_render/footage/sound_pulse.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/undulor_render/footage/sound_level.h"

namespace undulor_render {

namespace {

double Step(double time, double frame) { return time > 0 ? 1.0 - std::exp(-frame / time) : 1.0; }

}  // namespace

std::vector<double> FollowEnvelope(const std::vector<double>& levels, hostsim::Ratio fps,
                                   double attack, double release) {
  const double frame = 1.0 / fps.value();
  const double rise = Step(attack, frame), fall = Step(release, frame);
  std::vector<double> followed(levels.size());
  double y = 0;
  for (size_t k = 0; k < levels.size(); ++k) {
    const double x = levels[k];
    y += (x - y) * (x > y ? rise : fall);
    followed[k] = y;
  }
  return followed;
}

hostsim::Animated PulseKeys(const std::vector<double>& levels, hostsim::Ratio fps,
                            const SoundPulse& pulse) {
  const std::vector<double> followed = FollowEnvelope(levels, fps, pulse.attack, pulse.release);
  const double loudest = followed.empty() ? 0 : *std::max_element(followed.begin(), followed.end());
  std::vector<hostsim::Key> keys;
  keys.reserve(followed.size());
  for (size_t k = 0; k < followed.size(); ++k) {
    const double share = loudest > 0 ? followed[k] / loudest : 0;
    const double time = double(k) * double(fps.den) / double(fps.num);
    keys.push_back({time, pulse.low + (pulse.high - pulse.low) * share, false});
  }
  if (keys.empty()) return hostsim::Animated(pulse.low);
  return hostsim::Animated(std::move(keys));
}

hostsim::Animated PulseFromSound(const std::string& path, hostsim::Ratio fps, long long frames,
                                 const SoundPulse& pulse) {
  return PulseKeys(FrameLoudness(path, fps, frames), fps, pulse);
}

bool ParsePulseRange(std::string_view text, double& low, double& high, std::string& error) {
  const size_t comma = text.find(',');
  if (comma == std::string_view::npos || !hostsim::ParseDouble(text.substr(0, comma), low) ||
      !hostsim::ParseDouble(text.substr(comma + 1), high)) {
    error = "\"" + std::string(text) + "\" is not a range LOW,HIGH";
    return false;
  }
  return true;
}

std::string FormatKeys(const hostsim::Animated& value) {
  char text[64];
  if (value.IsConstant()) {
    std::snprintf(text, sizeof text, "%.9g", value.At(0));
    return text;
  }
  std::string out;
  for (const hostsim::Key& key : value.keys()) {
    std::snprintf(text, sizeof text, "%s%.9g:%.9g%s", out.empty() ? "" : ",", key.time,
                  key.value, key.hold ? "h" : "");
    out += text;
  }
  return out;
}

}  // namespace undulor_render

#include "tools/undulor_render/output/click_track.h"

#include <cmath>

namespace undulor_render {

std::vector<float> MakeClickTrack(const ClickTrack& track) {
  const double pi = 3.14159265358979323846;
  const size_t count = size_t(std::llround(track.seconds * track.rate));
  std::vector<float> samples(count, 0.0f);
  const double beat = 60.0 / track.bpm;
  const size_t click = size_t(std::llround(track.click * track.rate));
  for (long long b = 0;; ++b) {
    const size_t start = size_t(std::llround(double(b) * beat * track.rate));
    if (start >= count) break;
    for (size_t i = 0; i < click && start + i < count; ++i) {
      const double t = double(i) / track.rate;
      // Decays to about 1% by the click's end, so beats stay apart.
      const double envelope = std::exp(-4.6 * t / track.click);
      samples[start + i] = float(0.8 * envelope * std::sin(2 * pi * track.pitch * t));
    }
  }
  return samples;
}

}  // namespace undulor_render

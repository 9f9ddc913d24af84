#include "bench/radial_table.h"

#include <algorithm>
#include <cmath>

namespace undulor_bench {

namespace {

// The profile at position u, as the effect interpolates it.
double ProfileAt(const std::vector<double>& p, double u) {
  u = std::clamp(u, 0.0, static_cast<double>(p.size() - 1));
  const size_t i = std::min(static_cast<size_t>(u), p.size() - 2);
  return p[i] + (p[i + 1] - p[i]) * (u - static_cast<double>(i));
}

}  // namespace

void RadialTable::Build(const PulseProfile& profile, double r) {
  const size_t entries = static_cast<size_t>(std::ceil(r)) + 3;
  lut_.resize(entries);
  for (size_t i = 0; i < entries; ++i) {
    lut_[i] = static_cast<float>(ProfileAt(profile.p, static_cast<double>(i) * profile.k));
  }
  last_ = static_cast<float>(entries - 2);
}

}  // namespace undulor_bench

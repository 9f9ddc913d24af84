#include "bench/radial_table.h"

#include <algorithm>
#include <cmath>

namespace undulor_bench {

void RadialTable::Build(const PulseProfile& profile) {
  lut_.assign(profile.p.begin(), profile.p.end());
  k_ = static_cast<float>(profile.k);
  // The last whole segment's end, less a little, so that a position clamped to it still
  // interpolates inside the table.
  last_ = std::nextafter(static_cast<float>(lut_.size() - 1), 0.0f);
}

float RadialTable::MaxStep() const {
  float step = 0;
  for (size_t i = 1; i < lut_.size(); ++i) step = std::max(step, std::fabs(lut_[i] - lut_[i - 1]));
  // A pixel spans k positions: the change over it is at most k times the steepest step.
  return step * k_;
}

float RadialTable::MaxAbs() const {
  float most = 0;
  for (float v : lut_) most = std::max(most, std::fabs(v));
  return most;
}

}  // namespace undulor_bench

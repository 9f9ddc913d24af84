// The baselines' radial table: the profile in single precision, read at the distance
// times the profile's positions per pixel and interpolated linearly, as an image library
// would tabulate it once per frame.
#pragma once

#include <vector>

#include "render/pulse_profile.h"

namespace undulor_bench {

class RadialTable {
 public:
  // The profile for a radius of r buffer pixels at full resolution.
  void Build(const PulseProfile& profile);

  // Profile positions per buffer pixel.
  float k() const { return k_; }
  // The largest position the table interpolates to.
  float last() const { return last_; }
  const float* data() const { return lut_.data(); }
  // The most the displacement changes between two distances one pixel apart.
  float MaxStep() const;
  // The largest displacement.
  float MaxAbs() const;

  // The displacement at distance e (e k at most last()).
  float At(float e) const {
    const float u = e * k_;
    const int i = static_cast<int>(u);
    return lut_[i] + (lut_[i + 1] - lut_[i]) * (u - static_cast<float>(i));
  }

 private:
  std::vector<float> lut_;
  float k_ = 0;
  float last_ = 0;
};

}  // namespace undulor_bench

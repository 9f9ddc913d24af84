// The baselines' radial lookup table: the profile's displacement at each whole distance
// from the centre, in float, interpolated linearly between, as an image library would
// tabulate it once per frame.
#pragma once

#include <vector>

#include "render/pulse_profile.h"

namespace undulor_bench {

class RadialTable {
 public:
  // Entries for distances 0 to ceil(r) + 2 buffer pixels.
  void Build(const PulseProfile& profile, double r);

  // The largest distance the table interpolates to.
  float last() const { return last_; }

  // The displacement at distance e, 0 <= e <= last().
  float At(float e) const {
    const int i = static_cast<int>(e);
    return lut_[i] + (lut_[i + 1] - lut_[i]) * (e - static_cast<float>(i));
  }

 private:
  std::vector<float> lut_;
  float last_ = 0;
};

}  // namespace undulor_bench

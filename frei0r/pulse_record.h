// The pulse level's history as a host that plays frames in order shows it: each frame's
// value at that frame's time, held until the next recorded time (before the first, the
// first value holds). frei0r hands a filter no past values, so the filter keeps them.
#pragma once

#include <vector>

#include "host/effect_types.h"
#include "hostsim/animated.h"

namespace undulor_frei0r {

class PulseRecord {
 public:
  // The level a frame at `units` (thousandths of a second) brought. A frame earlier than
  // the last one recorded (a seek, a new pass) starts the record afresh.
  void Record(A_long units, double level);
  // Hold keys, one where the level changed.
  hostsim::Animated History() const;
  size_t size() const { return keys_.size(); }

 private:
  std::vector<hostsim::Key> keys_;
  A_long last_units_ = 0;
};

}  // namespace undulor_frei0r

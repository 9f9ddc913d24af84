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
  // the last one recorded (a seek, a new pass) starts the record afresh. Keys older than
  // any frame's history reaches (kKeptSeconds) go but the one that holds into it.
  void Record(A_long units, double level);

  // The effect reads a frame's history at most 4.5 spans back (N + 7 steps of span / N,
  // N at least 2), and a span is at most 10 s: 45 s, and some to spare.
  static constexpr double kKeptSeconds = 60;
  // Hold keys, one where the level changed.
  hostsim::Animated History() const;
  size_t size() const { return keys_.size(); }

 private:
  std::vector<hostsim::Key> keys_;
  A_long last_units_ = 0;
};

}  // namespace undulor_frei0r

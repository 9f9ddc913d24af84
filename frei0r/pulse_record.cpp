#include "frei0r/pulse_record.h"

#include "frei0r/frame_time.h"

namespace undulor_frei0r {

void PulseRecord::Record(A_long units, double level) {
  if (!keys_.empty() && units < last_units_) keys_.clear();
  last_units_ = units;
  // The seconds the host reads the history at: units / time scale, as the effect asks.
  const double seconds = double(units) / kTimeScale;
  if (!keys_.empty() && keys_.back().time == seconds) {
    keys_.back().value = level;  // the same frame again: its later value holds
    return;
  }
  // A hold key that repeats the level before it changes nothing.
  if (!keys_.empty() && keys_.back().value == level) return;
  keys_.push_back({seconds, level, true});
  // Keys whose successor starts before the oldest time read are read no more; they go in
  // batches, so that a frame's record costs what the kept keys cost.
  size_t stale = 0;
  while (stale + 1 < keys_.size() && keys_[stale + 1].time <= seconds - kKeptSeconds) ++stale;
  if (stale > 0 && stale * 2 >= keys_.size()) keys_.erase(keys_.begin(), keys_.begin() + stale);
}

hostsim::Animated PulseRecord::History() const {
  if (keys_.empty()) return hostsim::Animated(0.0);
  return hostsim::Animated(keys_);
}

}  // namespace undulor_frei0r

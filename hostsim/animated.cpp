#include "hostsim/animated.h"

#include <algorithm>

namespace hostsim {

Animated::Animated(std::vector<Key> keys) : keys_(std::move(keys)) {
  std::stable_sort(keys_.begin(), keys_.end(),
                   [](const Key& a, const Key& b) { return a.time < b.time; });
  if (!keys_.empty()) constant_ = keys_.front().value;
}

double Animated::At(double seconds) const {
  if (keys_.empty()) return constant_;
  if (!(seconds > keys_.front().time)) return keys_.front().value;
  if (seconds >= keys_.back().time) return keys_.back().value;
  // The last key at or before `seconds`; the one after it exists, as seconds < last time.
  const auto next = std::upper_bound(keys_.begin(), keys_.end(), seconds,
                                     [](double s, const Key& k) { return s < k.time; });
  const Key& b = *next;
  const Key& a = *(next - 1);
  if (a.hold || b.time <= a.time) return a.value;
  const double f = (seconds - a.time) / (b.time - a.time);
  return a.value + (b.value - a.value) * f;
}

}  // namespace hostsim

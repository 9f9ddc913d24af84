#include "hostsim/animated.h"

#include <algorithm>
#include <utility>

namespace hostsim {

Animated::Animated(std::vector<Key> keys) : keys_(std::move(keys)) {
  std::stable_sort(keys_.begin(), keys_.end(),
                   [](const Key& a, const Key& b) { return a.time < b.time; });
  if (!keys_.empty()) constant_ = keys_.front().value;
}

Animated::Animated(ValueSource source) : source_(std::move(source)) {}

double Animated::At(double seconds, size_t* hint) const {
  if (keys_.empty()) return constant_;
  if (!(seconds > keys_.front().time)) return keys_.front().value;
  if (seconds >= keys_.back().time) return keys_.back().value;
  // The segment [a, b): a the last key at or before `seconds`, b the one after it, which
  // exists as seconds < the last key's time.
  const auto in_segment = [&](size_t i) {
    return i + 1 < keys_.size() && keys_[i].time <= seconds && seconds < keys_[i + 1].time;
  };
  size_t i = 0;
  if (hint && in_segment(*hint)) {
    i = *hint;
  } else if (hint && *hint > 0 && in_segment(*hint - 1)) {
    i = *hint - 1;
  } else {
    const auto next = std::upper_bound(keys_.begin(), keys_.end(), seconds,
                                       [](double s, const Key& k) { return s < k.time; });
    i = static_cast<size_t>(next - keys_.begin()) - 1;
  }
  if (hint) *hint = i;
  const Key& a = keys_[i];
  const Key& b = keys_[i + 1];
  if (a.hold || b.time <= a.time) return a.value;
  const double f = (seconds - a.time) / (b.time - a.time);
  return a.value + (b.value - a.value) * f;
}

}  // namespace hostsim

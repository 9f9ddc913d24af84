// A control's value over time: a constant, or keyframes with linear or hold
// interpolation, constant before the first key and after the last.
#pragma once

#include <cstddef>
#include <vector>

namespace hostsim {

struct Key {
  double time;   // seconds
  double value;  // the control's own units
  bool hold = false;  // the value holds from this key until the next
};

class Animated {
 public:
  Animated(double constant = 0.0) : constant_(constant) {}  // NOLINT: a constant converts
  // Keys are sorted by time; at equal times the later one wins from that time on.
  explicit Animated(std::vector<Key> keys);

  // `hint`, when given, is the index of the key segment the last reading fell in: the
  // next reading looks there and beside it first, as a control's history is read at
  // times one step apart. Any value of it gives the same result.
  double At(double seconds, size_t* hint = nullptr) const;
  bool IsConstant() const { return keys_.empty(); }
  const std::vector<Key>& keys() const { return keys_; }

 private:
  double constant_ = 0.0;
  std::vector<Key> keys_;
};

}  // namespace hostsim

// A control's value over time: a constant, keyframes with linear or hold interpolation
// (constant before the first key and after the last), or a source the host asks at each
// reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace hostsim {

struct Key {
  double time;   // seconds
  double value;  // the control's own units
  bool hold = false;  // the value holds from this key until the next
};

// A value another program animates, which the host reads afresh each time the effect
// asks (the host's own animation, for a plug-in that embeds the stand-in host): at
// `time` in units of which `time_scale` make a second. False when it cannot be read.
using ValueSource = std::function<bool(int32_t time, uint32_t time_scale, double& value)>;

class Animated {
 public:
  Animated(double constant = 0.0) : constant_(constant) {}  // NOLINT: a constant converts
  // Keys are sorted by time; at equal times the later one wins from that time on.
  explicit Animated(std::vector<Key> keys);
  explicit Animated(ValueSource source);

  // `hint`, when given, is the index of the key segment the last reading fell in: the
  // next reading looks there and beside it first, as a control's history is read at
  // times one step apart. Any value of it gives the same result.
  // A sourced value has no keys: it reads as 0 here, and only AtTime asks its source.
  double At(double seconds, size_t* hint = nullptr) const;
  // The value at `time` units of which `time_scale` make a second: the source's, or
  // At(time / time_scale), keys at 0 s for a time_scale of 0. False when the source
  // cannot give it, which it cannot without a time_scale. Inline: the host reads a
  // control's history thousands of times a frame.
  bool AtTime(int32_t time, uint32_t time_scale, double& value, size_t* hint = nullptr) const {
    if (source_) return time_scale != 0 && source_(time, time_scale, value);
    value = At(time_scale ? static_cast<double>(time) / time_scale : 0.0, hint);
    return true;
  }
  bool IsConstant() const { return keys_.empty() && !source_; }
  bool IsSourced() const { return static_cast<bool>(source_); }
  const std::vector<Key>& keys() const { return keys_; }

 private:
  double constant_ = 0.0;
  std::vector<Key> keys_;
  ValueSource source_;
};

}  // namespace hostsim

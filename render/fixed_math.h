// Conversions from double to the host's 32-bit integers. The host's words are 32 bits;
// a value beyond them (an extreme control, a degenerate scale) saturates instead of
// overflowing, and NaN becomes 0.
#pragma once

#include <cstdint>
#include <limits>

#include "host/effect_types.h"

inline int32_t TruncToInt32(double v) {
  // Every v strictly between these truncates into the 32 bits; the test is false for NaN.
  // Run per pixel, so the common case is tested first.
  if (v > -2147483649.0 && v < 2147483648.0) return static_cast<int32_t>(v);
  if (!(v == v)) return 0;
  return v > 0.0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
}

inline int32_t SaturateToInt32(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

inline double FixedToDouble(PF_Fixed v) { return static_cast<double>(v) / 65536.0; }

// The renderer's parser of control values and keyframes, on any text: it must say why
// it refuses, give one key per comma-separated part when it accepts keyframes, and the
// values it yields must stay between the keys it read.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "hostsim/keyframes.h"

namespace {

// Beyond this, the difference of two keys may overflow, and in-between values with it.
constexpr double kInterpolationLimit = 1e300;

void CheckAnimated(const hostsim::Animated& a, size_t parts, bool keyframes) {
  if (!keyframes) {
    FUZZ_CHECK(a.IsConstant());
    FUZZ_CHECK(std::isfinite(a.At(0.0)));
    return;
  }
  const auto& keys = a.keys();
  FUZZ_CHECK(keys.size() == parts);
  double lo = keys.front().value, hi = keys.front().value;
  for (size_t i = 0; i < keys.size(); ++i) {
    FUZZ_CHECK(std::isfinite(keys[i].time) && std::isfinite(keys[i].value));
    if (i > 0) FUZZ_CHECK(keys[i - 1].time <= keys[i].time);
    lo = std::min(lo, keys[i].value);
    hi = std::max(hi, keys[i].value);
  }
  const double extent = std::max(std::fabs(lo), std::fabs(hi));
  if (extent > kInterpolationLimit) return;
  const double slack = 1e-12 * std::max(1.0, extent);  // the rounding of one interpolation
  // At each key, between neighbours and beyond both ends.
  for (size_t i = 0; i < keys.size(); ++i) {
    const double t = keys[i].time;
    const double next = i + 1 < keys.size() ? keys[i + 1].time : t + 1.0;
    for (double s : {t, (t + next) * 0.5, t - 1.0, next + 1.0}) {
      const double v = a.At(s);
      FUZZ_CHECK(v >= lo - slack && v <= hi + slack);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool point = data[0] & 1;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const bool keyframes = text.find(':') != std::string_view::npos;
  const size_t parts = static_cast<size_t>(std::count(text.begin(), text.end(), ',')) + 1;
  std::string error;
  if (point) {
    hostsim::Animated x, y;
    if (!hostsim::ParsePointAnimated(text, x, y, error)) {
      FUZZ_CHECK(!error.empty());
      return 0;
    }
    CheckAnimated(x, parts, keyframes);
    CheckAnimated(y, parts, keyframes);
  } else {
    hostsim::Animated v;
    if (!hostsim::ParseAnimated(text, v, error)) {
      FUZZ_CHECK(!error.empty());
      return 0;
    }
    CheckAnimated(v, parts, keyframes);
  }
  return 0;
}

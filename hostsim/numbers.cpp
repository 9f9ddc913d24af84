#include "hostsim/numbers.h"

#include <charconv>
#include <cmath>
#include <numeric>
#include <string>

namespace hostsim {

namespace {

std::string_view StripPlus(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  return text;
}

bool Reduce(uint64_t num, uint64_t den, Ratio& ratio) {
  if (num == 0 || den == 0) return false;
  const uint64_t g = std::gcd(num, den);
  num /= g;
  den /= g;
  if (num > UINT32_MAX || den > UINT32_MAX) return false;
  ratio = {static_cast<uint32_t>(num), static_cast<uint32_t>(den)};
  return true;
}

// "12.345" as 12345 / 1000, digits only.
bool ParseExactDecimal(std::string_view text, uint64_t& num, uint64_t& den) {
  num = 0;
  den = 1;
  bool seen_point = false, seen_digit = false;
  for (char c : text) {
    if (c == '.' && !seen_point) {
      seen_point = true;
      continue;
    }
    if (c < '0' || c > '9') return false;
    seen_digit = true;
    if (num > (UINT64_MAX - 9) / 10 || (seen_point && den > UINT64_MAX / 10)) return false;
    num = num * 10 + static_cast<uint64_t>(c - '0');
    if (seen_point) den *= 10;
  }
  return seen_digit;
}

}  // namespace

bool ParseDouble(std::string_view text, double& value) {
  text = StripPlus(text);
  if (text.empty()) return false;
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

bool ParseInt(std::string_view text, int64_t lo, int64_t hi, int64_t& value) {
  text = StripPlus(text);
  if (text.empty()) return false;
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi) return false;
  value = v;
  return true;
}

bool ParseRatio(std::string_view text, Ratio& ratio) {
  text = StripPlus(text);
  const size_t slash = text.find('/');
  if (slash != std::string_view::npos) {
    int64_t num = 0, den = 0;
    if (!ParseInt(text.substr(0, slash), 1, UINT32_MAX, num) ||
        !ParseInt(text.substr(slash + 1), 1, UINT32_MAX, den)) {
      return false;
    }
    return Reduce(static_cast<uint64_t>(num), static_cast<uint64_t>(den), ratio);
  }
  uint64_t num = 0, den = 1;
  return ParseExactDecimal(text, num, den) && Reduce(num, den, ratio);
}

bool ParseFrameRate(std::string_view text, Ratio& rate) {
  if (!ParseRatio(text, rate)) return false;
  // A rate typed as a decimal close to n x 1000/1001 is that broadcast rate.
  if (rate.den != 1 && text.find('/') == std::string_view::npos) {
    const double n = std::round(rate.value() * 1.001);
    if (n >= 1 && std::fabs(rate.value() - n / 1.001) < 0.005 && n * 1000 <= UINT32_MAX) {
      rate = {static_cast<uint32_t>(n * 1000), 1001};
    }
  }
  return true;
}

bool FrameRateOf(double fps, Ratio& rate) {
  if (!(fps > 0) || !std::isfinite(fps) || fps > UINT32_MAX) return false;
  // The shortest decimal that reads back as the number; one whose digits do not fit, as
  // 30000 / 1001 computed in floating point, to the microsecond's worth of digits.
  char text[64];
  const auto shortest = std::to_chars(text, text + sizeof text, fps, std::chars_format::fixed);
  if (shortest.ec == std::errc() &&
      ParseFrameRate(std::string_view(text, shortest.ptr - text), rate)) {
    return true;
  }
  const auto rounded = std::to_chars(text, text + sizeof text, fps, std::chars_format::fixed, 6);
  return rounded.ec == std::errc() &&
         ParseFrameRate(std::string_view(text, rounded.ptr - text), rate);
}

bool RatioNear(double value, uint32_t max_term, Ratio& ratio) {
  if (!(value > 0) || !std::isfinite(value) || max_term == 0) return false;
  // The continued fraction's convergents, up to the last whose terms fit.
  uint64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
  double x = value;
  for (int i = 0; i < 64; ++i) {
    const double a = std::floor(x);
    if (a > max_term) break;
    const uint64_t ai = static_cast<uint64_t>(a);
    const uint64_t p2 = ai * p1 + p0, q2 = ai * q1 + q0;
    if (p2 > max_term || q2 > max_term) break;
    p0 = p1, q0 = q1, p1 = p2, q1 = q2;
    const double frac = x - a;
    if (frac < 1e-12) break;
    x = 1.0 / frac;
  }
  if (p1 == 0 || q1 == 0) return false;
  if (std::fabs(double(p1) / double(q1) - value) > 1.0 / max_term) return false;
  return Reduce(p1, q1, ratio);
}

}  // namespace hostsim

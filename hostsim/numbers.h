// Numbers as a user types them (on a command line, in a host's text field): strict,
// locale-independent, the whole text or nothing.
#pragma once

#include <cstdint>
#include <string_view>

namespace hostsim {

// A finite decimal number ("12", "-0.5", "+3", "1e3").
bool ParseDouble(std::string_view text, double& value);
// A whole number within [lo, hi].
bool ParseInt(std::string_view text, int64_t lo, int64_t hi, int64_t& value);

struct Ratio {
  uint32_t num = 1;
  uint32_t den = 1;
  double value() const { return static_cast<double>(num) / den; }
};

// A positive ratio as a fraction or an exact decimal: "2", "10/11", "0.9" (= 9/10).
// Reduced to lowest terms.
bool ParseRatio(std::string_view text, Ratio& ratio);

// A frame rate: like ParseRatio, but the broadcast decimals 23.976, 29.97, 59.94 ...
// stand for their exact rates 24000/1001, 30000/1001, 60000/1001 ...
bool ParseFrameRate(std::string_view text, Ratio& rate);

// A frame rate a host gives as a number, as the exact ratio ParseFrameRate reads from its
// decimals: 29.97 and 29.97002997... both are 30000/1001, 12.5 is 25/2. False for a rate
// that is not a positive finite number, or has no ratio of 32-bit terms near it.
bool FrameRateOf(double fps, Ratio& rate);

// The ratio nearest `value` whose terms are at most `max_term` (a host's pixel aspect
// ratio, 10/11 given as 0.90909...); false for a value that is not positive and finite or
// has no such ratio within 1/max_term of it.
bool RatioNear(double value, uint32_t max_term, Ratio& ratio);

}  // namespace hostsim

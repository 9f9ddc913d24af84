// Frame rates a host gives as numbers, to the exact ratios the renderer reads from text.
#include <gtest/gtest.h>

#include "hostsim/numbers.h"

namespace {

TEST(Numbers, FrameRatesGivenAsNumbersAreTheExactRatiosOfTheirDecimals) {
  const struct {
    double fps;
    bool ok;
    uint32_t num, den;
  } cases[] = {
      {24, true, 24, 1},
      {25.0, true, 25, 1},
      {12.5, true, 25, 2},
      {29.97, true, 30000, 1001},
      {30000.0 / 1001.0, true, 30000, 1001},
      {24000.0 / 1001.0, true, 24000, 1001},
      {23.976, true, 24000, 1001},
      {59.94, true, 60000, 1001},
      {120000.0 / 1001.0, true, 120000, 1001},
      {0.5, true, 1, 2},
      {0, false, 0, 0},
      {-25, false, 0, 0},
      {1.0 / 0.0, false, 0, 0},
      {0.0 / 0.0, false, 0, 0},
      {1e-12, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fps);
    hostsim::Ratio r;
    ASSERT_EQ(hostsim::FrameRateOf(c.fps, r), c.ok);
    if (c.ok) {
      EXPECT_EQ(r.num, c.num);
      EXPECT_EQ(r.den, c.den);
    }
  }
}

TEST(Numbers, RatiosNearANumberHaveSmallTerms) {
  const struct {
    double value;
    bool ok;
    uint32_t num, den;
  } cases[] = {
      {1.0, true, 1, 1},          {10.0 / 11.0, true, 10, 11}, {0.9, true, 9, 10},
      {4.0 / 3.0, true, 4, 3},    {40.0 / 33.0, true, 40, 33}, {2.0, true, 2, 1},
      {1.0926, true, 5463, 5000}, {0.0, false, 0, 0},          {-1.0, false, 0, 0},
      {1e9, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    hostsim::Ratio r;
    ASSERT_EQ(hostsim::RatioNear(c.value, 10000, r), c.ok);
    if (c.ok) {
      EXPECT_EQ(r.num, c.num);
      EXPECT_EQ(r.den, c.den);
    }
  }
}

}  // namespace

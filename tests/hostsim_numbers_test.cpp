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

}  // namespace

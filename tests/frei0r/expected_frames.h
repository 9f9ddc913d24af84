// What a frame through the filter should be: the same frame rendered by a stand-in host
// of the test's own, set up as the filter says it sets up its host.
#pragma once

#include <cstdint>
#include <vector>

#include "host/effect_types.h"
#include "hostsim/animated.h"

namespace frei0r_test {

struct FrameSettings {
  A_long width = 0, height = 0;
  A_long units = 0;                       // the time, 1000 units a second
  double center_x = 0.5, center_y = 0.5;  // fractions of the frame
  double span = 1;                        // seconds
  double amplitude = 100;                 // percent
  hostsim::Animated pulse = 100.0;
  bool bump = false;
  bool draft = false;
};

// RGBA bytes in memory order, straight colour: a frame frei0r hands a filter.
std::vector<uint32_t> TestFrame(unsigned width, unsigned height, int seed = 0);

std::vector<uint32_t> ExpectedFrame(const FrameSettings& s, const std::vector<uint32_t>& in);

// The first differing pixel, for a failure message; -1 when the frames are equal.
long FirstDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b);

}  // namespace frei0r_test

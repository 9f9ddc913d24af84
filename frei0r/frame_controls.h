// The filter's parameter values as the effect's controls for one frame: scaled from
// frei0r's 0 to 1 and held to the ranges the effect declared.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "frei0r/filter_params.h"
#include "host/effect_records.h"
#include "hostsim/animated.h"

namespace undulor_frei0r {

struct FrameControls {
  double center_x = 0, center_y = 0;  // layer pixels
  double span = 0;                    // seconds
  double amplitude = 0;               // percent
  double pulse = 0;                   // the live level, when there are no keys
  bool bump = false;
  bool draft = false;
};

// The doubles (and bools) as the host set them, by FilterParam; the string is apart.
using ParamValues = std::array<double, kFilterParamCount>;

ParamValues DefaultParamValues();

// A parameter whose control lies outside the effect's range, and why. Frames that fail
// for one parameter fail alike, whatever its value (a host may animate it).
struct OutOfRange {
  FilterParam param;
  std::string why;
};

// None when every control lies in its declared range, else the first parameter that does
// not. `declarations` are the effect's, parameter 1 first.
std::optional<OutOfRange> ToControls(const ParamValues& values, A_long width, A_long height,
                                     const std::vector<PF_ParamDef>& declarations,
                                     FrameControls& controls);

// The keys' values held to the pulse level's declared range: empty, or which key is out.
std::string CheckPulseKeys(const hostsim::Animated& keys,
                           const std::vector<PF_ParamDef>& declarations);

}  // namespace undulor_frei0r

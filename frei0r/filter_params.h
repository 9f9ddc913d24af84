// The filter's parameters as a frei0r host lists them, in the order ffmpeg gives them by
// position: one declaration of names, types and defaults that f0r_get_param_info, the
// instances' defaults and the tests all read.
#pragma once

#include "frei0r/frei0r_api.h"

namespace undulor_frei0r {

enum FilterParam {
  kPulseKeys = 0,
  kTimeInMs,
  kCenterX,
  kCenterY,
  kSpan,
  kAmplitude,
  kBump,
  kDraft,
  kPulse,
  kFilterParamCount
};

struct FilterParamSpec {
  FilterParam index;
  const char* name;
  int type;         // F0R_PARAM_BOOL, F0R_PARAM_DOUBLE or F0R_PARAM_STRING
  double dephault;  // in frei0r's 0 to 1 (a bool 0 or 1); the string's is empty
  const char* explanation;
};

// Doubles are frei0r's 0 to 1, scaled to the effect's control: a centre is a fraction of
// the frame, the span seconds / 10, the amplitude percent / 500, the pulse level
// (value x 200 - 100). Hosts that pass values outside 0 to 1 (ffmpeg does) reach the rest
// of the control's range.
inline constexpr FilterParamSpec kFilterParams[] = {
    {kPulseKeys, "pulse_keys", F0R_PARAM_STRING, 0,
     "The pulse level as keyframes T:V,T:V,... (T seconds from time 0, V the level, h after V "
     "holds); when set, the whole history, and pulse is ignored"},
    {kTimeInMs, "time_in_ms", F0R_PARAM_BOOL, 0,
     "The host passes the time in milliseconds (ffmpeg) rather than seconds"},
    {kCenterX, "center_x", F0R_PARAM_DOUBLE, 0.5, "Ripple centre, a fraction of the width"},
    {kCenterY, "center_y", F0R_PARAM_DOUBLE, 0.5, "Ripple centre, a fraction of the height"},
    {kSpan, "span", F0R_PARAM_DOUBLE, 0.1,
     "Seconds a ring takes to reach the farthest corner, divided by 10"},
    {kAmplitude, "amplitude", F0R_PARAM_DOUBLE, 0.2, "Strength in percent, divided by 500"},
    {kBump, "bump", F0R_PARAM_BOOL, 0, "Render the pulse history as a grey bump map"},
    {kDraft, "draft", F0R_PARAM_BOOL, 0,
     "Draft quality: the host's subpixel sampler instead of the area filter"},
    {kPulse, "pulse", F0R_PARAM_DOUBLE, 1,
     "The live pulse level: value x 200 - 100; recorded frame by frame when pulse_keys is "
     "empty"},
};

static_assert(sizeof kFilterParams / sizeof kFilterParams[0] == kFilterParamCount,
              "every parameter is declared once");

constexpr bool ParamsInOrder() {
  for (int i = 0; i < kFilterParamCount; ++i) {
    if (kFilterParams[i].index != i) return false;
  }
  return true;
}
static_assert(ParamsInOrder(), "the table is in the order hosts number the parameters");

// The control's scale and offset: control = frei0r value x scale + offset.
struct ControlScale {
  double scale;
  double offset;
};
inline constexpr ControlScale kSpanSeconds = {10, 0};
inline constexpr ControlScale kAmplitudePercent = {500, 0};
inline constexpr ControlScale kPulseLevel = {200, -100};

constexpr double ToControl(double value, ControlScale s) { return value * s.scale + s.offset; }

// frei0r's reading of a bool: [0, 0.5[ is false, [0.5, 1] true.
constexpr bool IsTrue(double value) { return value >= 0.5; }

}  // namespace undulor_frei0r

// The controls read at the frame's own time.
#pragma once

#include "host/effect_records.h"

struct FrameParams {
  double span;       // seconds
  double amplitude;  // fraction (the control is in percent)
  double center_x;   // layer pixels at the current downsampling
  double center_y;
  bool bump;
};

// Checks the parameter out into a cleared definition, takes its 16.16 value and checks
// it in. Neither call's result is looked at: a failed read yields what the host left in
// the cleared definition, 0 if nothing.
double ReadFixedParam(const PF_InData& in_data, PF_ParamIndex index, A_long time,
                      A_long time_step, A_u_long time_scale);

FrameParams ReadFrameParams(const PF_InData& in_data);

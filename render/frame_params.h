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

// Checks the parameter out into a cleared definition, takes its 16.16 value, and checks
// it in. A refused checkout is returned unchanged, with nothing checked in: the host
// refuses when it is out of memory or the user stopped the render, and a frame rendered
// from a control it could not read is not the frame asked for. A refused check-in is
// not looked at: the value was read.
PF_Err ReadFixedParam(const PF_InData& in_data, PF_ParamIndex index, A_long time,
                      A_long time_step, A_u_long time_scale, double& value);

// The controls at the frame's time, read in the order time span, amplitude, centre, bump
// map; the first refused checkout is returned and the rest are not read.
PF_Err ReadFrameParams(const PF_InData& in_data, FrameParams& out);

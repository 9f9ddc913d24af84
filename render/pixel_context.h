// The record every per-pixel call of one frame reads. Filled once per frame on the
// host's thread and read-only while the host iterates.
#pragma once

#include "host/suites.h"
#include "render/depth_traits.h"

using SqrtFunc = A_FpLong (*)(A_FpLong);

// A bounded view of the profile table: positions 0 to last.
struct ProfileView {
  const double* p;
  int last;
};

template <class Pixel>
struct PixelContext {
  using SampleFunc = PF_Err (*)(PF_ProgPtr, PF_Fixed, PF_Fixed, const PF_SampPB*, Pixel*);

  double cxo, cyo;  // centre relative to the output buffer, full-resolution units
  double k;         // profile positions per full-resolution unit
  ProfileView profile;
  double inv_sx, inv_sy;
  double fix_sx, fix_sy;
  double off_x, off_y;
  PF_ProgPtr effect_ref;
  PF_SampPB samp;  // src is the input world; every other field zero
  PF_InData* in_data;
  SampleFunc subpixel_sample;
  SampleFunc area_sample;
  SqrtFunc sqrt;  // the host's square root, looked up once per frame
};

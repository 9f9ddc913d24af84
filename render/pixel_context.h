// The record every per-pixel call of one frame reads. Filled once per frame on the
// host's thread and read-only while the host iterates.
#pragma once

#include <cstdint>

#include "host/suites.h"
#include "render/depth_traits.h"

// A bounded view of the profile table: positions 0 to last.
struct ProfileView {
  const double* p;
  int last;
};

// The numbers a pixel's source point and box are computed from, the same at every depth.
struct PixelGeometry {
  double cxo, cyo;  // centre relative to the output buffer, full-resolution units
  double k;         // profile positions per full-resolution unit
  ProfileView profile;
  double inv_sx, inv_sy;
  double fix_sx, fix_sy;
  double off_x, off_y;
};

// Runs of consecutive pixels of one row, computed together (see render/pixel_runs.h):
// a multiple of four, at most kRunPixels.
constexpr uint32_t kRunPixels = 32;

// Low quality: the source point of each pixel, 16.16 input buffer coordinates.
struct DraftRun {
  PF_Fixed xs[kRunPixels], ys[kRunPixels];
};

// High quality: the source point and the sampling box of each pixel, and the thread's
// own sampling block that carries the box to the host.
struct BestRun {
  PF_Fixed xs[kRunPixels], ys[kRunPixels];
  PF_Fixed x_radius[kRunPixels], y_radius[kRunPixels], area[kRunPixels];
  PF_SampPB block;
};

// The bump map: each pixel's grey.
template <class Pixel>
struct BumpRun {
  Pixel grey[kRunPixels];
};

// Fills pixels x0 .. x0 + n - 1 of row y, n a multiple of four.
template <class Run>
using RunKernel = void (*)(const PixelGeometry& g, A_long x0, A_long y, uint32_t n, Run& run);

template <class Pixel>
struct PixelContext : PixelGeometry {
  using SampleFunc = PF_Err (*)(PF_ProgPtr, PF_Fixed, PF_Fixed, const PF_SampPB*, Pixel*);
  using SampleRunFunc = PF_Err (*)(PF_ProgPtr, A_long, const PF_Fixed*, const PF_Fixed*,
                                   const PF_SampPB*, Pixel*);
  using AreaRunFunc = PF_Err (*)(PF_ProgPtr, A_long, const PF_Fixed*, const PF_Fixed*,
                                 const PF_Fixed*, const PF_Fixed*, const PF_Fixed*,
                                 const PF_SampPB*, Pixel*);

  PF_ProgPtr effect_ref;
  PF_SampPB samp;  // src is the input world; every other field zero
  PF_InData* in_data;
  // The host's samplers, a call a pixel; or, where the stand-in host offers its run
  // suite, its samplers a call a run.
  SampleFunc subpixel_sample;
  SampleFunc area_sample;
  SampleRunFunc subpixel_sample_run;
  AreaRunFunc area_sample_run;

  // Set by PrepareRuns: this frame's number among every frame the module renders, which
  // tells a thread's runs of an earlier frame from this one's, and the kernels, AVX2
  // ones where the processor has it.
  uint64_t frame;
  RunKernel<DraftRun> draft_run;
  RunKernel<BestRun> best_run;
  RunKernel<BumpRun<Pixel>> bump_run;
};

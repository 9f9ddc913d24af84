// The row functions the stand-in host's run suite iterates with (host/run_suite.h): the
// same displacement and bump map as the per-pixel functions, a row at a time. Each row is
// cut into runs, whose arithmetic the frame's kernels compute as they do for the
// per-pixel functions, and each run is sampled in one call, so that every pixel gets the
// bits the per-pixel path gives it. The context must have been through PrepareRuns.
#pragma once

#include <cstring>
#include <type_traits>

#include "render/pixel_context.h"
#include "render/pixel_runs.h"

namespace pixel_detail {

// Run lengths: at most kRunPixels, and the kernels' multiple of four (the lanes past the
// row's end are computed and never read).
inline uint32_t RunLength(A_long count, A_long done) {
  const A_long left = count - done;
  return left < static_cast<A_long>(kRunPixels) ? static_cast<uint32_t>(left) : kRunPixels;
}
inline uint32_t KernelLength(uint32_t n) { return (n + 3) & ~3u; }

inline A_long RunStart(A_long x0, A_long done) {
  return static_cast<A_long>(static_cast<uint32_t>(x0) + static_cast<uint32_t>(done));
}

}  // namespace pixel_detail

template <class Pixel, bool kHighQuality>
PF_Err DisplaceRow(void* refcon, A_long x0, A_long y, A_long count, Pixel* out) {
  using Run = std::conditional_t<kHighQuality, BestRun, DraftRun>;
  const auto& pc = *static_cast<const PixelContext<Pixel>*>(refcon);
  const RunKernel<Run> kernel = KernelFor<Pixel, Run>(pc);
  Run run;
  for (A_long done = 0; done < count; done += static_cast<A_long>(kRunPixels)) {
    const uint32_t n = pixel_detail::RunLength(count, done);
    kernel(pc, pixel_detail::RunStart(x0, done), y, pixel_detail::KernelLength(n), run);
    PF_Err err;
    if constexpr (kHighQuality) {
      err = pc.area_sample_run(pc.effect_ref, static_cast<A_long>(n), run.xs, run.ys, run.x_radius,
                               run.y_radius, run.area, &pc.samp, out + done);
    } else {
      err = pc.subpixel_sample_run(pc.effect_ref, static_cast<A_long>(n), run.xs, run.ys, &pc.samp,
                                   out + done);
    }
    if (err) return err;
  }
  return PF_Err_NONE;
}

template <class Pixel>
PF_Err BumpRow(void* refcon, A_long x0, A_long y, A_long count, Pixel* out) {
  const auto& pc = *static_cast<const PixelContext<Pixel>*>(refcon);
  BumpRun<Pixel> run;
  for (A_long done = 0; done < count; done += static_cast<A_long>(kRunPixels)) {
    const uint32_t n = pixel_detail::RunLength(count, done);
    pc.bump_run(pc, pixel_detail::RunStart(x0, done), y, pixel_detail::KernelLength(n), run);
    std::memcpy(out + done, run.grey, n * sizeof(Pixel));
  }
  return PF_Err_NONE;
}

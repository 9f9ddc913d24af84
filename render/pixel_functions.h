// The per-pixel functions the host iterates with: the ripple displacement and the bump
// map writers. Each finds its pixel's arithmetic in the calling thread's run
// (render/pixel_runs.h); the context must have been through PrepareRuns.
#pragma once

#include <type_traits>

#include "render/pixel_context.h"
#include "render/pixel_math.h"
#include "render/pixel_runs.h"

namespace pixel_detail {

// The sampling call of the pixel at index i of the thread's run.
template <class Pixel, bool kHighQuality>
[[gnu::always_inline]] inline PF_Err Sample(const PixelContext<Pixel>& pc, uint32_t i, Pixel* out) {
  if constexpr (kHighQuality) {
    RowCache<BestRun>& c = t_row_cache<BestRun>;
    c.run.block.x_radius = c.run.x_radius[i];
    c.run.block.y_radius = c.run.y_radius[i];
    c.run.block.area = c.run.area[i];
    return pc.area_sample(pc.effect_ref, c.run.xs[i], c.run.ys[i], &c.run.block, out);
  } else {
    const RowCache<DraftRun>& c = t_row_cache<DraftRun>;
    return pc.subpixel_sample(pc.effect_ref, c.run.xs[i], c.run.ys[i], &pc.samp, out);
  }
}

// The pixel that is not in the thread's run: the run that starts at it is computed
// first. Out of line, so that the common path keeps no registers of its own.
template <class Pixel, bool kHighQuality>
[[gnu::noinline]] PF_Err DisplaceAfterFill(const PixelContext<Pixel>& pc, A_long x, A_long y,
                                           Pixel* out) {
  using Run = std::conditional_t<kHighQuality, BestRun, DraftRun>;
  return Sample<Pixel, kHighQuality>(pc, FillRun<Pixel, Run>(t_row_cache<Run>, pc, x, y), out);
}

template <class Pixel>
[[gnu::noinline]] PF_Err BumpAfterFill(const PixelContext<Pixel>& pc, A_long x, A_long y, Pixel* out) {
  auto& c = t_row_cache<BumpRun<Pixel>>;
  *out = c.run.grey[FillRun<Pixel, BumpRun<Pixel>>(c, pc, x, y)];
  return PF_Err_NONE;
}

}  // namespace pixel_detail

// Has the host sample the input at the output pixel's source point: the nearest pixel
// at low quality; at high quality the average of a box sized to the ripple's local
// stretch, carried in the thread's own copy of the sampling block.
template <class Pixel, bool kHighQuality>
PF_Err DisplacePixel(void* refcon, A_long x, A_long y, Pixel*, Pixel* out) {
  using Run = std::conditional_t<kHighQuality, BestRun, DraftRun>;
  const auto& pc = *static_cast<const PixelContext<Pixel>*>(refcon);
  const RowCache<Run>& c = t_row_cache<Run>;
  const uint32_t i = static_cast<uint32_t>(x) - static_cast<uint32_t>(c.x0);
  if (c.frame != pc.frame || c.y != y || i >= c.n) {
    return pixel_detail::DisplaceAfterFill<Pixel, kHighQuality>(pc, x, y, out);
  }
  return pixel_detail::Sample<Pixel, kHighQuality>(pc, i, out);
}

// The profile as a grey level around mid-grey in all four channels (BumpGrey).
template <class Pixel>
PF_Err BumpPixel(void* refcon, A_long x, A_long y, Pixel*, Pixel* out) {
  const auto& pc = *static_cast<const PixelContext<Pixel>*>(refcon);
  const auto& c = t_row_cache<BumpRun<Pixel>>;
  const uint32_t i = static_cast<uint32_t>(x) - static_cast<uint32_t>(c.x0);
  if (c.frame != pc.frame || c.y != y || i >= c.n) return pixel_detail::BumpAfterFill(pc, x, y, out);
  *out = c.run.grey[i];
  return PF_Err_NONE;
}

constexpr PF_IteratePixel8Func BumpPixel8 = BumpPixel<PF_Pixel8>;
constexpr PF_IteratePixel16Func BumpPixel16 = BumpPixel<PF_Pixel16>;
constexpr PF_IteratePixelFloatFunc BumpPixelFloat = BumpPixel<PF_PixelFloat>;

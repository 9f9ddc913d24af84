// The per-pixel functions the host iterates with: the ripple displacement and the bump
// map writers. Each finds its pixel's arithmetic in the calling thread's run
// (render/pixel_runs.h); the context must have been through PrepareRuns.
#pragma once

#include "render/pixel_context.h"
#include "render/pixel_math.h"
#include "render/pixel_runs.h"

// Has the host sample the input at the output pixel's source point: the nearest pixel
// at low quality; at high quality the average of a box sized to the ripple's local
// stretch, carried in the thread's own copy of the sampling block.
template <class Pixel, bool kHighQuality>
PF_Err DisplacePixel(void* refcon, A_long x, A_long y, Pixel*, Pixel* out) {
  const auto& pc = *static_cast<const PixelContext<Pixel>*>(refcon);
  uint32_t i;
  if constexpr (kHighQuality) {
    RowCache<BestRun>& c = RunAt<BestRun>(pc, x, y, i);
    c.run.block.x_radius = c.run.x_radius[i];
    c.run.block.y_radius = c.run.y_radius[i];
    c.run.block.area = c.run.area[i];
    return pc.area_sample(pc.effect_ref, c.run.xs[i], c.run.ys[i], &c.run.block, out);
  } else {
    const RowCache<DraftRun>& c = RunAt<DraftRun>(pc, x, y, i);
    return pc.subpixel_sample(pc.effect_ref, c.run.xs[i], c.run.ys[i], &pc.samp, out);
  }
}

// The profile as a grey level around mid-grey in all four channels (BumpGrey).
template <class Pixel>
PF_Err BumpPixel(void* refcon, A_long x, A_long y, Pixel*, Pixel* out) {
  const auto& pc = *static_cast<const PixelContext<Pixel>*>(refcon);
  uint32_t i;
  *out = RunAt<BumpRun<Pixel>>(pc, x, y, i).run.grey[i];
  return PF_Err_NONE;
}

constexpr PF_IteratePixel8Func BumpPixel8 = BumpPixel<PF_Pixel8>;
constexpr PF_IteratePixel16Func BumpPixel16 = BumpPixel<PF_Pixel16>;
constexpr PF_IteratePixelFloatFunc BumpPixelFloat = BumpPixel<PF_PixelFloat>;

// The last step of a frame: one host iteration over the output's extent_hint with the
// displacement or the bump writer.
#pragma once

#include "effect/render_context.h"
#include "render/frame_geometry.h"
#include "render/pixel_functions.h"
#include "render/pulse_profile.h"

struct PixelStageInput {
  double cxo, cyo;  // centre relative to the output buffer
  const ScaleFactors* scale;
  const SourceBounds* bounds;
  const PulseProfile* profile;
  bool bump;
};

template <class Pixel>
PF_Err RunPixelStage(RenderContext& ctx, const PixelStageInput& in) {
  using Traits = DepthTraits<Pixel>;
  PF_InData* in_data = ctx.in_data;

  PixelContext<Pixel> pc{};
  pc.cxo = in.cxo;
  pc.cyo = in.cyo;
  pc.k = in.profile->k;
  pc.profile = ProfileView{in.profile->p.data(), static_cast<int>(in.profile->p.size()) - 1};
  pc.inv_sx = in.scale->inv_sx;
  pc.inv_sy = in.scale->inv_sy;
  pc.fix_sx = in.scale->fix_sx;
  pc.fix_sy = in.scale->fix_sy;
  pc.off_x = in.bounds->off_x;
  pc.off_y = in.bounds->off_y;
  pc.effect_ref = in_data->effect_ref;
  pc.samp.src = ctx.input;
  pc.in_data = in_data;
  PrepareRuns(pc);

  typename Traits::PixelFunc fn = BumpPixel<Pixel>;
  if (!in.bump) {
    // Acquired before the iteration starts, so a missing suite writes no pixel.
    const auto& sampling = ctx.suites.Get<typename Traits::SamplingSuite>();
    pc.subpixel_sample = Traits::Subpixel(sampling);
    pc.area_sample = Traits::Area(sampling);
    fn = in_data->quality == PF_Quality_HI ? DisplacePixel<Pixel, true>
                                           : DisplacePixel<Pixel, false>;
  }
  return Traits::Iterate(in_data, &ctx.output->extent_hint, &pc, fn, ctx.output);
}

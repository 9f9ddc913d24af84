// The last step of a frame: one host iteration over the output's extent_hint with the
// displacement or the bump writer. The stage is written once for two ways of reaching the
// host's iteration and samplers: the stand-in host's run suite, a call a row and a run,
// where the host offers it; the host's own function pointers, a call a pixel, everywhere
// else (the real host has no run suite). Both run the same kernels, so both write the
// same pixels.
#pragma once

#include "effect/render_context.h"
#include "render/frame_geometry.h"
#include "render/pixel_functions.h"
#include "render/pixel_rows.h"
#include "render/pulse_profile.h"

struct PixelStageInput {
  double cxo, cyo;  // centre relative to the output buffer
  const ScaleFactors* scale;
  const SourceBounds* bounds;
  const PulseProfile* profile;
  bool bump;
};

// The host's services through the function pointers every host offers: its iteration
// calls a pixel function once a pixel, which calls the depth's sampler.
template <class Pixel>
struct PixelCalls {
  using Traits = DepthTraits<Pixel>;
  using Func = typename Traits::PixelFunc;
  template <bool kHighQuality>
  static constexpr Func kDisplace = DisplacePixel<Pixel, kHighQuality>;
  static constexpr Func kBump = BumpPixel<Pixel>;

  void BindSamplers(RenderContext& ctx, PixelContext<Pixel>& pc) const {
    const auto& sampling = ctx.suites.Get<typename Traits::SamplingSuite>();
    pc.subpixel_sample = Traits::Subpixel(sampling);
    pc.area_sample = Traits::Area(sampling);
  }
  PF_Err Iterate(RenderContext& ctx, PixelContext<Pixel>& pc, Func fn) const {
    return Traits::Iterate(ctx.in_data, &ctx.output->extent_hint, &pc, fn, ctx.output);
  }
};

// The stand-in host's run suite: its iteration calls a row function once a row, which
// samples a run of pixels a call.
template <class Pixel>
struct RunCalls {
  using Traits = DepthTraits<Pixel>;
  using Func = typename Traits::RowFunc;
  template <bool kHighQuality>
  static constexpr Func kDisplace = DisplaceRow<Pixel, kHighQuality>;
  static constexpr Func kBump = BumpRow<Pixel>;

  void BindSamplers(RenderContext&, PixelContext<Pixel>& pc) const {
    pc.subpixel_sample_run = Traits::SubpixelRun(suite);
    pc.area_sample_run = Traits::AreaRun(suite);
  }
  PF_Err Iterate(RenderContext& ctx, PixelContext<Pixel>& pc, Func fn) const {
    return Traits::IterateRows(suite)(ctx.in_data, &ctx.output->extent_hint, &pc, fn, ctx.output);
  }

  const HostsimRunSuite1& suite;
};

template <class Pixel, class Services>
PF_Err IteratePixels(RenderContext& ctx, PixelContext<Pixel>& pc, bool bump,
                     const Services& services) {
  typename Services::Func fn = Services::kBump;
  if (!bump) {
    // Acquired before the iteration starts, so a missing suite writes no pixel.
    services.BindSamplers(ctx, pc);
    fn = pc.in_data->quality == PF_Quality_HI ? Services::template kDisplace<true>
                                              : Services::template kDisplace<false>;
  }
  return services.Iterate(ctx, pc, fn);
}

template <class Pixel>
PF_Err RunPixelStage(RenderContext& ctx, const PixelStageInput& in) {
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

  if (const HostsimRunSuite1* runs = ctx.suites.Find<HostsimRunSuite1>()) {
    return IteratePixels(ctx, pc, in.bump, RunCalls<Pixel>{*runs});
  }
  return IteratePixels(ctx, pc, in.bump, PixelCalls<Pixel>{});
}

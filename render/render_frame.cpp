#include "render/render_frame.h"

#include <algorithm>

#include "host/rect_util.h"
#include "render/fixed_math.h"
#include "render/frame_geometry.h"
#include "render/frame_params.h"
#include "render/pixel_stage.h"
#include "render/pulse_profile.h"

namespace {

// An edge moved by the difference of two origins, held to 32 bits.
A_long Shifted(A_long edge, A_long to, A_long from) {
  return SaturateToInt32(static_cast<int64_t>(edge) + to - from);
}

// Copies the input to the output, the input's extent_hint placed by the two origins:
// output pixel (x, y) shows input pixel (x + out.origin_x - in.origin_x, ...).
PF_Err CopyInputToOutput(const RenderContext& ctx) {
  const PF_EffectWorld& in = *ctx.input;
  PF_EffectWorld& out = *ctx.output;
  const PF_Rect& e = in.extent_hint;
  const PF_Rect a = {Shifted(e.left, in.origin_x, out.origin_x), Shifted(e.top, in.origin_y, out.origin_y),
                     Shifted(e.right, in.origin_x, out.origin_x),
                     Shifted(e.bottom, in.origin_y, out.origin_y)};
  PF_Rect dst = {0, 0, out.width, out.height};
  if (!IsEmptyRect(a)) {
    dst = {std::max(a.left, A_long{0}), std::max(a.top, A_long{0}), std::min(a.right, out.width),
           std::min(a.bottom, out.height)};
  }
  const PF_Rect src = {Shifted(dst.left, out.origin_x, in.origin_x),
                       Shifted(dst.top, out.origin_y, in.origin_y),
                       Shifted(dst.right, out.origin_x, in.origin_x),
                       Shifted(dst.bottom, out.origin_y, in.origin_y)};
  return ctx.in_data->utils->copy(ctx.in_data->effect_ref, ctx.input, ctx.output, &src, &dst);
}

// The SmartFX render reached here without the pre-render data that sizes the ripple.
// The frame is not rendered, so it is reported as a failure with the host showing why.
PF_Err ReportMissingPreRenderData(const RenderContext& ctx) {
  ctx.in_data->utils->ansi.sprintf(ctx.out_data->return_msg,
                                   "%s\rSmartFX render call with corrupt frame data", kEffectName);
  ctx.out_data->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
  return PF_Err_BAD_CALLBACK_PARAM;
}

}  // namespace

template <class Pixel>
PF_Err RenderFrame(RenderContext& ctx) {
  PF_InData& in_data = *ctx.in_data;
  const ScaleFactors s = ComputeScaleFactors(in_data);
  FrameParams fp;
  if (PF_Err err = ReadFrameParams(in_data, fp)) return err;

  SourceBounds bounds;
  if (ctx.smart_extra) {
    void* pre_render_data = ctx.smart_extra->input->pre_render_data;
    if (!pre_render_data) return ReportMissingPreRenderData(ctx);
    const auto* rect = static_cast<const PreRenderRect*>(pre_render_data);
    bounds = SmartSourceBounds(*rect, *ctx.input, *ctx.output, s);
  } else {
    bounds = ClassicSourceBounds(*ctx.input, s);
  }

  PF_Err err = PF_Err_NONE;
  if (fp.span == 0.0 || fp.amplitude == 0.0) {
    if (fp.bump) {
      const PF_Pixel8 grey = {128, 128, 128, 128};
      return in_data.utils->fill(in_data.effect_ref, &grey, nullptr, ctx.output);
    }
    // The pixel stage still rewrites the extent_hint with a flat profile; the copy
    // supplies the pixels outside it. A failed copy ends the frame before the history.
    err = CopyInputToOutput(ctx);
  }

  const double cx = fp.center_x * s.inv_sx;
  const double cy = fp.center_y * s.inv_sy;
  const double r = RippleRadius(in_data, bounds, cx, cy);

  PulseProfile profile;
  err = BuildPulseProfile(in_data, r, s, fp.span, fp.amplitude, fp.bump,
                          DepthTraits<Pixel>::kProfileDepth, in_data.current_time,
                          in_data.time_scale, err, profile);
  if (err) return err;

  PixelStageInput stage;
  stage.cxo = cx + s.inv_sx * bounds.origin_shift_x;
  stage.cyo = cy + s.inv_sy * bounds.origin_shift_y;
  stage.scale = &s;
  stage.bounds = &bounds;
  stage.profile = &profile;
  stage.bump = fp.bump;
  return RunPixelStage<Pixel>(ctx, stage);
}

template PF_Err RenderFrame<PF_Pixel8>(RenderContext&);
template PF_Err RenderFrame<PF_Pixel16>(RenderContext&);
template PF_Err RenderFrame<PF_PixelFloat>(RenderContext&);

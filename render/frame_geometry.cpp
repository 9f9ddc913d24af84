#include "render/frame_geometry.h"

ScaleFactors ComputeScaleFactors(const PF_InData& in_data) {
  const PF_RationalScale& ds_x = in_data.downsample_x;
  const PF_RationalScale& ds_y = in_data.downsample_y;
  const PF_RationalScale& par = in_data.pixel_aspect_ratio;
  ScaleFactors s;
  const double a = static_cast<double>(par.den) / static_cast<double>(par.num);
  s.sx = static_cast<double>(ds_x.num) * a / static_cast<double>(ds_x.den);
  s.sy = static_cast<double>(ds_y.num) / static_cast<double>(ds_y.den);
  s.inv_sx = 1.0 / s.sx;
  s.inv_sy = 1.0 / s.sy;
  s.fix_sx = s.sx * 65536.0;
  s.fix_sy = s.sy * 65536.0;
  return s;
}

SourceBounds ClassicSourceBounds(const PF_EffectWorld& input, const ScaleFactors& s) {
  SourceBounds b{};
  b.right = input.width * s.inv_sx;
  b.bottom = input.height * s.inv_sy;
  return b;
}

SourceBounds SmartSourceBounds(const PreRenderRect& rect, const PF_EffectWorld& input,
                               const PF_EffectWorld& output, const ScaleFactors& s) {
  SourceBounds b;
  b.left = rect.left * s.inv_sx;
  b.top = rect.top * s.inv_sy;
  b.right = rect.right * s.inv_sx;
  b.bottom = rect.bottom * s.inv_sy;
  b.off_x = (static_cast<double>(output.origin_x) - input.origin_x) * s.inv_sx;
  b.off_y = (static_cast<double>(output.origin_y) - input.origin_y) * s.inv_sy;
  b.origin_shift_x = -static_cast<double>(output.origin_x);
  b.origin_shift_y = -static_cast<double>(output.origin_y);
  return b;
}

double RippleRadius(const PF_InData& in_data, const SourceBounds& b, double cx, double cy) {
  const double corners[4][2] = {
      {b.left, b.top}, {b.right, b.top}, {b.left, b.bottom}, {b.right, b.bottom}};
  double r = 1.0;
  for (const auto& c : corners) {
    const double dx = c[0] - cx;
    const double dy = c[1] - cy;
    const double d = in_data.utils->ansi.sqrt(dx * dx + dy * dy);
    if (d > r) r = d;
  }
  return r;
}

// The per-pixel functions the host iterates with: the ripple displacement and the bump
// map writers.
#pragma once

#include <cmath>

#include "render/fixed_math.h"
#include "render/pixel_context.h"

constexpr double kDistanceBias = 0.001;
constexpr double kSlopeLimit = 64.0;

// Linear interpolation in the profile at position u. Positions outside the table (only
// reached when the host iterates beyond the input's bounds) are clamped into it.
inline double Lookup(const ProfileView& prof, double u) {
  if (!(u > 0.0)) u = 0.0;  // NaN too
  if (u > prof.last) u = prof.last;
  int i = static_cast<int>(u);
  if (i >= prof.last) i = prof.last - 1;
  return prof.p[i] + (prof.p[i + 1] - prof.p[i]) * (u - i);
}

// Moves the output pixel's source point along the ray from the centre by the profile
// value at its distance, and has the host sample the input there. At high quality the
// host averages a box sized to the ripple's local stretch.
template <class Pixel, bool kHighQuality>
PF_Err DisplacePixel(void* refcon, A_long x, A_long y, Pixel*, Pixel* out) {
  const auto& pc = *static_cast<const PixelContext<Pixel>*>(refcon);
  // Integer buffer coordinates, no half-pixel offset.
  const double px = x * pc.inv_sx;
  const double py = y * pc.inv_sy;
  const double dx = px - pc.cxo;
  const double dy = py - pc.cyo;
  const double d = pc.sqrt(dx * dx + dy * dy);
  const double e = d + kDistanceBias;
  const double w = 1.0 / e;
  const double ux = dx * w;
  const double uy = dy * w;
  const double h = Lookup(pc.profile, e * pc.k);
  const PF_Fixed xs = TruncToInt32(((h * ux + px) + pc.off_x) * pc.fix_sx);
  const PF_Fixed ys = TruncToInt32(((h * uy + py) + pc.off_y) * pc.fix_sy);
  if constexpr (kHighQuality) {
    PF_SampPB local = pc.samp;  // the shared block is read by every thread
    double v = Lookup(pc.profile, (e + 1.0) * pc.k) - h;
    if (v < -kSlopeLimit) v = -kSlopeLimit;
    if (v > kSlopeLimit) v = kSlopeLimit;
    // Half-extents in 16.16, at least half a pixel.
    local.x_radius = TruncToInt32(std::fabs(v * ux) * pc.fix_sx + 32768.0);
    local.y_radius = TruncToInt32(std::fabs(v * uy) * pc.fix_sy + 32768.0);
    const int64_t area =
        ((static_cast<int64_t>(local.x_radius) * local.y_radius) >> 16) * 4;
    local.area = SaturateToInt32(area);
    return pc.area_sample(pc.effect_ref, xs, ys, &local, out);
  } else {
    return pc.subpixel_sample(pc.effect_ref, xs, ys, &pc.samp, out);
  }
}

namespace bump_detail {

template <class Pixel>
double BumpHeight(void* refcon, A_long x, A_long y) {
  const auto& pc = *static_cast<const PixelContext<Pixel>*>(refcon);
  const double dx = x * pc.inv_sx - pc.cxo;
  const double dy = y * pc.inv_sy - pc.cyo;
  return Lookup(pc.profile, pc.sqrt(dx * dx + dy * dy) * pc.k);  // no distance bias
}

}  // namespace bump_detail

// The profile as a grey level around mid-grey in all four channels. A level that is not
// a number (a degenerate frame geometry) is black rather than an undefined conversion.
inline PF_Err BumpPixel8(void* refcon, A_long x, A_long y, PF_Pixel8*, PF_Pixel8* out) {
  const double v = bump_detail::BumpHeight<PF_Pixel8>(refcon, x, y) + 127.5;
  const A_u_char c = v >= 255.0 ? 255 : v > 0.0 ? static_cast<A_u_char>(v) : 0;
  out->alpha = out->red = out->green = out->blue = c;
  return PF_Err_NONE;
}

inline PF_Err BumpPixel16(void* refcon, A_long x, A_long y, PF_Pixel16*, PF_Pixel16* out) {
  const double v = bump_detail::BumpHeight<PF_Pixel16>(refcon, x, y) + 16384.0;
  const A_u_short c = v >= 32768.0 ? 32768 : v > 0.0 ? static_cast<A_u_short>(v) : 0;
  out->alpha = out->red = out->green = out->blue = c;
  return PF_Err_NONE;
}

// Float colour is left unclamped, as float worlds may hold values beyond full scale;
// only alpha is held to [0, 1].
inline PF_Err BumpPixelFloat(void* refcon, A_long x, A_long y, PF_PixelFloat*,
                             PF_PixelFloat* out) {
  const double v = bump_detail::BumpHeight<PF_PixelFloat>(refcon, x, y) + 0.5;
  out->alpha = v >= 1.0 ? 1.0f : v > 0.0 ? static_cast<PF_FpShort>(v) : 0.0f;
  out->red = out->green = out->blue = static_cast<PF_FpShort>(v);
  return PF_Err_NONE;
}

template <class Pixel>
struct BumpWriter;
template <>
struct BumpWriter<PF_Pixel8> {
  static constexpr PF_IteratePixel8Func kFunc = BumpPixel8;
};
template <>
struct BumpWriter<PF_Pixel16> {
  static constexpr PF_IteratePixel16Func kFunc = BumpPixel16;
};
template <>
struct BumpWriter<PF_PixelFloat> {
  static constexpr PF_IteratePixelFloatFunc kFunc = BumpPixelFloat;
};

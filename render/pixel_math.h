// The arithmetic of one output pixel: its source point and sampling box for the
// distortion, its grey for the bump map. The run kernels (render/pixel_runs.h) compute
// the same, operation for operation, so that a run gives every pixel these bits.
#pragma once

#include <cmath>
#include <cstdint>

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

// Where a pixel samples the input, and at high quality the box it averages.
struct PixelPlace {
  PF_Fixed x, y;
  PF_Fixed x_radius, y_radius, area;
};

// The pixel at buffer position (px, py), integer coordinates without a half-pixel offset,
// moved along the ray from the centre by the profile value at its distance. The square
// root is the processor's, correctly rounded as the host's is.
template <bool kHighQuality>
inline PixelPlace PlaceOf(const PixelGeometry& g, double px, double py) {
  const double dx = px - g.cxo;
  const double dy = py - g.cyo;
  const double d = std::sqrt(dx * dx + dy * dy);
  const double e = d + kDistanceBias;
  const double w = 1.0 / e;
  const double ux = dx * w;
  const double uy = dy * w;
  const double h = Lookup(g.profile, e * g.k);
  PixelPlace out{};
  out.x = TruncToInt32(((h * ux + px) + g.off_x) * g.fix_sx);
  out.y = TruncToInt32(((h * uy + py) + g.off_y) * g.fix_sy);
  if constexpr (kHighQuality) {
    // The box follows the ripple's local stretch: half-extents in 16.16, at least half
    // a pixel.
    double v = Lookup(g.profile, (e + 1.0) * g.k) - h;
    if (v < -kSlopeLimit) v = -kSlopeLimit;
    if (v > kSlopeLimit) v = kSlopeLimit;
    out.x_radius = TruncToInt32(std::fabs(v * ux) * g.fix_sx + 32768.0);
    out.y_radius = TruncToInt32(std::fabs(v * uy) * g.fix_sy + 32768.0);
  }
  return out;
}

// The area of the 2 x_radius by 2 y_radius box, 16.16, the product in 64 bits.
inline PF_Fixed BoxArea(PF_Fixed x_radius, PF_Fixed y_radius) {
  return SaturateToInt32(((static_cast<int64_t>(x_radius) * y_radius) >> 16) * 4);
}

// The bump map's level at buffer position (px, py): the profile at the distance, no bias.
inline double BumpLevel(const PixelGeometry& g, double px, double py) {
  const double dx = px - g.cxo;
  const double dy = py - g.cyo;
  return Lookup(g.profile, std::sqrt(dx * dx + dy * dy) * g.k);
}

// The level as a grey around mid-grey in all four channels. A level that is not a number
// (a degenerate frame geometry) is black rather than an undefined conversion. Float
// colour is left unclamped, as float worlds may hold values beyond full scale; only
// alpha is held to [0, 1].
template <class Pixel>
Pixel BumpGrey(double h);

template <>
inline PF_Pixel8 BumpGrey<PF_Pixel8>(double h) {
  const double v = h + 127.5;
  const A_u_char c = v >= 255.0 ? 255 : v > 0.0 ? static_cast<A_u_char>(v) : 0;
  return {c, c, c, c};
}

template <>
inline PF_Pixel16 BumpGrey<PF_Pixel16>(double h) {
  const double v = h + 16384.0;
  const A_u_short c = v >= 32768.0 ? 32768 : v > 0.0 ? static_cast<A_u_short>(v) : 0;
  return {c, c, c, c};
}

template <>
inline PF_PixelFloat BumpGrey<PF_PixelFloat>(double h) {
  const double v = h + 0.5;
  const PF_FpShort alpha = v >= 1.0 ? 1.0f : v > 0.0 ? static_cast<PF_FpShort>(v) : 0.0f;
  const PF_FpShort c = static_cast<PF_FpShort>(v);
  return {alpha, c, c, c};
}

// Channel ranges of the three pixel types and conversions through unit-scale float.
#pragma once

#include <cmath>

#include "host/effect_types.h"
#include "hostsim/world.h"

namespace hostsim {

template <class Pixel>
struct PixelTraits;

template <>
struct PixelTraits<PF_Pixel8> {
  using Channel = A_u_char;
  static constexpr Depth kDepth = Depth::k8;
  static constexpr float kMax = 255.0f;
  static constexpr bool kIsFloat = false;
};

template <>
struct PixelTraits<PF_Pixel16> {
  using Channel = A_u_short;
  static constexpr Depth kDepth = Depth::k16;
  static constexpr float kMax = 32768.0f;
  static constexpr bool kIsFloat = false;
};

template <>
struct PixelTraits<PF_PixelFloat> {
  using Channel = PF_FpShort;
  static constexpr Depth kDepth = Depth::kFloat;
  static constexpr float kMax = 1.0f;
  static constexpr bool kIsFloat = true;
};

// A channel value in the pixel's own scale to the channel type: integer depths round to
// nearest and clamp, float is stored as it is.
template <class Pixel>
typename PixelTraits<Pixel>::Channel ToChannel(double v) {
  using T = PixelTraits<Pixel>;
  if constexpr (T::kIsFloat) {
    return static_cast<PF_FpShort>(v);
  } else {
    if (!(v > 0.0)) return 0;
    if (v >= T::kMax) return static_cast<typename T::Channel>(T::kMax);
    return static_cast<typename T::Channel>(v + 0.5);
  }
}

// Unit scale (1.0 = full) to the pixel type.
template <class Pixel>
Pixel FromUnit(const PF_PixelFloat& u) {
  constexpr double m = PixelTraits<Pixel>::kMax;
  Pixel p;
  p.alpha = ToChannel<Pixel>(u.alpha * m);
  p.red = ToChannel<Pixel>(u.red * m);
  p.green = ToChannel<Pixel>(u.green * m);
  p.blue = ToChannel<Pixel>(u.blue * m);
  return p;
}

template <class Pixel>
PF_PixelFloat ToUnit(const Pixel& p) {
  constexpr float inv = 1.0f / PixelTraits<Pixel>::kMax;
  return {p.alpha * inv, p.red * inv, p.green * inv, p.blue * inv};
}

// Calls f.template operator()<Pixel>() for the world's pixel type.
template <class F>
decltype(auto) WithPixelType(Depth depth, F&& f) {
  switch (depth) {
    case Depth::k16:
      return f(PF_Pixel16{});
    case Depth::kFloat:
      return f(PF_PixelFloat{});
    case Depth::k8:
    default:
      return f(PF_Pixel8{});
  }
}

}  // namespace hostsim

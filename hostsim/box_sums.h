// A box of a world summed pixel by pixel, each pixel weighted by its coverage: unit
// alpha and colour weighted by it, the four channels two by two in SSE2 registers (every
// x86-64 processor has them). Inline: the area sampler sums most boxes this way, a few
// pixels each, once per output pixel.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "host/effect_types.h"
#include "hostsim/pixel_traits.h"

namespace hostsim {

// lo = (unit alpha, alpha x red), hi = (alpha x green, alpha x blue), colour in the
// channel's own scale.
struct BoxSums {
  __m128d lo, hi;
};

inline BoxSums operator+(const BoxSums& a, const BoxSums& b) {
  return {_mm_add_pd(a.lo, b.lo), _mm_add_pd(a.hi, b.hi)};
}
inline BoxSums operator-(const BoxSums& a, const BoxSums& b) {
  return {_mm_sub_pd(a.lo, b.lo), _mm_sub_pd(a.hi, b.hi)};
}
inline BoxSums Scaled(const BoxSums& a, double w) {
  const __m128d v = _mm_set1_pd(w);
  return {_mm_mul_pd(a.lo, v), _mm_mul_pd(a.hi, v)};
}
inline BoxSums NoSums() { return {_mm_setzero_pd(), _mm_setzero_pd()}; }

namespace box_detail {

// The channels (alpha, red) and (green, blue) as doubles.
inline __m128d Channels(const PF_Pixel8& p, __m128d& hi) {
  int bytes;
  static_assert(sizeof bytes == sizeof p);
  std::memcpy(&bytes, &p, sizeof p);
  const __m128i zero = _mm_setzero_si128();
  const __m128i v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero);
  hi = _mm_cvtepi32_pd(_mm_shuffle_epi32(v, _MM_SHUFFLE(3, 2, 3, 2)));
  return _mm_cvtepi32_pd(v);
}

inline __m128d Channels(const PF_Pixel16& p, __m128d& hi) {
  const __m128i v = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&p)),
                                       _mm_setzero_si128());
  hi = _mm_cvtepi32_pd(_mm_shuffle_epi32(v, _MM_SHUFFLE(3, 2, 3, 2)));
  return _mm_cvtepi32_pd(v);
}

inline __m128d Channels(const PF_PixelFloat& p, __m128d& hi) {
  const __m128 v = _mm_loadu_ps(&p.alpha);
  hi = _mm_cvtps_pd(_mm_movehl_ps(v, v));
  return _mm_cvtps_pd(v);
}

template <class Pixel>
const Pixel* Row(const PF_EffectWorld& w, A_long y) {
  return reinterpret_cast<const Pixel*>(static_cast<const unsigned char*>(w.data) +
                                        static_cast<ptrdiff_t>(y) * w.rowbytes);
}

}  // namespace box_detail

// Rows below a sample whose pixels the samplers ask the processor for ahead: an
// iteration goes down the rows, and the pixels its samples first reach there would
// otherwise come from memory one sample at a time.
constexpr int64_t kPrefetchRows = 8;

template <class Pixel>
inline void PrefetchBelow(const PF_EffectWorld& w, PF_Fixed x, PF_Fixed y) {
  const int64_t px = x >> 16, py = (y >> 16) + kPrefetchRows;
  if (static_cast<uint64_t>(px) < static_cast<uint64_t>(w.width) &&
      static_cast<uint64_t>(py) < static_cast<uint64_t>(w.height)) {
    __builtin_prefetch(box_detail::Row<Pixel>(w, static_cast<A_long>(py)) + px);
  }
}

// One pixel as the sums count it. A transparent pixel counts for nothing, whatever its
// colour holds; alpha that is not a number compares unequal to 0 and is kept.
template <class Pixel>
inline BoxSums Premultiplied(const Pixel& p) {
  constexpr double inv_max = 1.0 / PixelTraits<Pixel>::kMax;
  __m128d hi;
  const __m128d lo = box_detail::Channels(p, hi);
  const __m128d a = _mm_mul_pd(_mm_unpacklo_pd(lo, lo), _mm_set1_pd(inv_max));
  const __m128d seen = _mm_cmpneq_pd(a, _mm_setzero_pd());
  return {_mm_and_pd(_mm_mul_pd(a, _mm_move_sd(lo, _mm_set_sd(1.0))), seen),
          _mm_and_pd(_mm_mul_pd(a, hi), seen)};
}

// The first pixel edge at or right of v, for 0 <= v < 2^31.
inline A_long CeilIndex(double v) {
  const A_long t = static_cast<A_long>(v);
  return t + (t < v);
}

// The part of pixel i that [a, b) covers.
inline double Cover(double a, double b, A_long i) {
  return std::min(b, i + 1.0) - std::max(a, static_cast<double>(i));
}

// The pixels up to which a box is summed pixel by pixel; larger ones come from the
// area tables (area_sums.h).
constexpr long long kDirectBoxPixels = 16;

// An area sample's box in pixel-edge coordinates (pixel i covers [i, i + 1)), held to the
// world: [x0, x1) x [y0, y1) over pixels [i0, i1) x [j0, j1).
struct SampleBox {
  enum Kind { kEmpty, kSmall, kLarge } kind;
  double x0, x1, y0, y1;
  A_long i0, i1, j0, j1;
};

// The box of half-extents x_radius and y_radius (16.16) around (x, y) (16.16, a pixel's
// centre at whole numbers). The world has pixels.
[[gnu::always_inline]] inline SampleBox BoxOf(const PF_EffectWorld& w, PF_Fixed x, PF_Fixed y,
                                              PF_Fixed x_radius, PF_Fixed y_radius) {
  constexpr double kInvFixed = 1.0 / 65536.0;
  const double cx = x * kInvFixed + 0.5;
  const double cy = y * kInvFixed + 0.5;
  const double rx = std::fabs(x_radius * kInvFixed);
  const double ry = std::fabs(y_radius * kInvFixed);
  SampleBox b;
  b.x0 = std::clamp(cx - rx, 0.0, double(w.width));
  b.x1 = std::clamp(cx + rx, 0.0, double(w.width));
  b.y0 = std::clamp(cy - ry, 0.0, double(w.height));
  b.y1 = std::clamp(cy + ry, 0.0, double(w.height));
  b.kind = SampleBox::kEmpty;
  b.i0 = b.i1 = b.j0 = b.j1 = 0;
  if (b.x1 > b.x0 && b.y1 > b.y0) {
    b.i0 = static_cast<A_long>(b.x0);
    b.i1 = CeilIndex(b.x1);
    b.j0 = static_cast<A_long>(b.y0);
    b.j1 = CeilIndex(b.y1);
    b.kind = static_cast<int64_t>(b.i1 - b.i0) * (b.j1 - b.j0) <= kDirectBoxPixels
                 ? SampleBox::kSmall
                 : SampleBox::kLarge;
  }
  return b;
}

// The box [x0, x1) x [y0, y1), inside the world, over pixels [i0, i1) x [j0, j1): each
// row weighted along, then the rows down.
template <class Pixel>
inline BoxSums SumPixels(const PF_EffectWorld& w, double x0, double x1, double y0, double y1,
                         A_long i0, A_long i1, A_long j0, A_long j1) {
  BoxSums sums = NoSums();
  for (A_long j = j0; j < j1; ++j) {
    const Pixel* row = box_detail::Row<Pixel>(w, j);
    BoxSums along = NoSums();
    for (A_long i = i0; i < i1; ++i) along = along + Scaled(Premultiplied(row[i]), Cover(x0, x1, i));
    sums = sums + Scaled(along, Cover(y0, y1, j));
  }
  return sums;
}

template <class Pixel>
inline BoxSums SumPixels(const PF_EffectWorld& w, double x0, double x1, double y0, double y1) {
  return SumPixels<Pixel>(w, x0, x1, y0, y1, static_cast<A_long>(x0), CeilIndex(x1),
                          static_cast<A_long>(y0), CeilIndex(y1));
}

}  // namespace hostsim

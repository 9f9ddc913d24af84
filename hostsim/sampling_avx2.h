// The samplers' inner work for processors with AVX2: the area average with a pixel's
// four channels in one register of doubles, and the nearest pixels of a run gathered
// eight at a time. Each operation is the one of box_sums.h and sampling.cpp lane for
// lane, in the same order and without fused multiply-adds, so the results are the same
// bits. Only these functions are compiled for AVX2 (a target attribute); the samplers
// call them only where the processor has it.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
#define HOSTSIM_HAVE_AVX2_SAMPLING 1

#include <immintrin.h>

#include <cstring>

#include "hostsim/area_sums.h"
#include "hostsim/box_sums.h"
#include "hostsim/pixel_traits.h"

#define HOSTSIM_AVX2 __attribute__((target("avx2")))

namespace hostsim::avx2 {

// Whether the processor and the system run AVX2 code.
inline bool Available() {
  static const bool available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return available;
}

// (alpha, red, green, blue) as doubles.
HOSTSIM_AVX2 inline __m256d Channels(const PF_Pixel8& p) {
  int bytes;
  static_assert(sizeof bytes == sizeof p);
  std::memcpy(&bytes, &p, sizeof p);
  return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(bytes)));
}

HOSTSIM_AVX2 inline __m256d Channels(const PF_Pixel16& p) {
  return _mm256_cvtepi32_pd(
      _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&p))));
}

HOSTSIM_AVX2 inline __m256d Channels(const PF_PixelFloat& p) {
  return _mm256_cvtps_pd(_mm_loadu_ps(&p.alpha));
}

// Premultiplied of box_sums.h: (unit alpha, alpha x colour), nothing for a transparent
// pixel.
template <class Pixel>
HOSTSIM_AVX2 inline __m256d Premultiplied(const Pixel& p) {
  constexpr double inv_max = 1.0 / PixelTraits<Pixel>::kMax;
  const __m256d v = Channels(p);
  const __m256d a =
      _mm256_mul_pd(_mm256_broadcastsd_pd(_mm256_castpd256_pd128(v)), _mm256_set1_pd(inv_max));
  const __m256d seen = _mm256_cmp_pd(a, _mm256_setzero_pd(), _CMP_NEQ_UQ);
  return _mm256_and_pd(_mm256_mul_pd(a, _mm256_blend_pd(v, _mm256_set1_pd(1.0), 1)), seen);
}

// SumPixels of box_sums.h.
template <class Pixel>
HOSTSIM_AVX2 inline __m256d SumPixels(const PF_EffectWorld& w, const SampleBox& b) {
  __m256d sums = _mm256_setzero_pd();
  for (A_long j = b.j0; j < b.j1; ++j) {
    const Pixel* row = box_detail::Row<Pixel>(w, j);
    __m256d along = _mm256_setzero_pd();
    for (A_long i = b.i0; i < b.i1; ++i) {
      along = _mm256_add_pd(
          along, _mm256_mul_pd(Premultiplied(row[i]), _mm256_set1_pd(Cover(b.x0, b.x1, i))));
    }
    sums = _mm256_add_pd(sums, _mm256_mul_pd(along, _mm256_set1_pd(Cover(b.y0, b.y1, j))));
  }
  return sums;
}

// All ones or all zeros.
HOSTSIM_AVX2 inline __m256d Mask(bool on) {
  return _mm256_castsi256_pd(_mm256_set1_epi64x(-static_cast<int64_t>(on)));
}

// SumPixels of a box of at most kColumns x kRows pixels, without a branch on its size: a
// fixed window, the terms of pixels outside the box masked to +0. Adding +0 leaves a sum
// as it was (a sum that starts at +0 is never -0), so the bits are SumPixels's; the
// pixels read past the box are the box's last column and row, inside the world.
template <class Pixel, int kColumns, int kRows>
HOSTSIM_AVX2 inline __m256d SumWindow(const PF_EffectWorld& w, const SampleBox& b) {
  const A_long columns = b.i1 - b.i0, rows = b.j1 - b.j0;
  A_long column[kColumns];
  __m256d cover[kColumns], in_box[kColumns];
  for (int k = 0; k < kColumns; ++k) {
    column[k] = b.i0 + (k < columns ? k : columns - 1);
    cover[k] = _mm256_set1_pd(Cover(b.x0, b.x1, column[k]));
    in_box[k] = Mask(k < columns);
  }
  __m256d sums = _mm256_setzero_pd();
  for (int j = 0; j < kRows; ++j) {
    const A_long line = b.j0 + (j < rows ? j : rows - 1);
    const Pixel* row = box_detail::Row<Pixel>(w, line);
    __m256d along = _mm256_setzero_pd();
    for (int k = 0; k < kColumns; ++k) {
      along = _mm256_add_pd(
          along, _mm256_and_pd(_mm256_mul_pd(Premultiplied(row[column[k]]), cover[k]), in_box[k]));
    }
    sums = _mm256_add_pd(
        sums, _mm256_and_pd(_mm256_mul_pd(along, _mm256_set1_pd(Cover(b.y0, b.y1, line))),
                            Mask(j < rows)));
  }
  return sums;
}

// SumPixels of a box of exactly 2 x 2 pixels.
template <class Pixel>
HOSTSIM_AVX2 inline __m256d Sum2x2(const PF_EffectWorld& w, const SampleBox& b) {
  const __m256d c0 = _mm256_set1_pd(Cover(b.x0, b.x1, b.i0)),
                c1 = _mm256_set1_pd(Cover(b.x0, b.x1, b.i0 + 1));
  const Pixel* r0 = box_detail::Row<Pixel>(w, b.j0) + b.i0;
  const Pixel* r1 =
      reinterpret_cast<const Pixel*>(reinterpret_cast<const unsigned char*>(r0) + w.rowbytes);
  const __m256d zero = _mm256_setzero_pd();
  const __m256d a0 = _mm256_add_pd(_mm256_add_pd(zero, _mm256_mul_pd(Premultiplied(r0[0]), c0)),
                                   _mm256_mul_pd(Premultiplied(r0[1]), c1));
  const __m256d a1 = _mm256_add_pd(_mm256_add_pd(zero, _mm256_mul_pd(Premultiplied(r1[0]), c0)),
                                   _mm256_mul_pd(Premultiplied(r1[1]), c1));
  const __m256d s0 =
      _mm256_add_pd(zero, _mm256_mul_pd(a0, _mm256_set1_pd(Cover(b.y0, b.y1, b.j0))));
  return _mm256_add_pd(s0, _mm256_mul_pd(a1, _mm256_set1_pd(Cover(b.y0, b.y1, b.j0 + 1))));
}

// The box's sums: most of a ripple's boxes reach 2 x 2 pixels, a few 3 x 3.
template <class Pixel>
HOSTSIM_AVX2 inline __m256d SumSmallBox(const PF_EffectWorld& w, const SampleBox& b) {
  const A_long columns = b.i1 - b.i0, rows = b.j1 - b.j0;
  if (columns == 2 && rows == 2) return Sum2x2<Pixel>(w, b);
  if (columns <= 2 && rows <= 2) return SumWindow<Pixel, 2, 2>(w, b);
  if (columns <= 3 && rows <= 3) return SumWindow<Pixel, 3, 3>(w, b);
  return SumPixels<Pixel>(w, b);
}

// ToChannel of pixel_traits.h, the four channels at once, stored as the pixel.
HOSTSIM_AVX2 inline void Store(__m256d v, PF_Pixel8* dst) {
  // Not above 0 (NaN too) is 0, at or above full scale full scale, else rounded half up.
  v = _mm256_min_pd(_mm256_max_pd(v, _mm256_setzero_pd()), _mm256_set1_pd(255.0));
  const __m128i c = _mm256_cvttpd_epi32(_mm256_add_pd(v, _mm256_set1_pd(0.5)));
  const int bytes =
      _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packus_epi32(c, c), _mm_setzero_si128()));
  std::memcpy(dst, &bytes, sizeof bytes);
}

HOSTSIM_AVX2 inline void Store(__m256d v, PF_Pixel16* dst) {
  v = _mm256_min_pd(_mm256_max_pd(v, _mm256_setzero_pd()), _mm256_set1_pd(32768.0));
  const __m128i c = _mm256_cvttpd_epi32(_mm256_add_pd(v, _mm256_set1_pd(0.5)));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi32(c, c));
}

HOSTSIM_AVX2 inline void Store(__m256d v, PF_PixelFloat* dst) {
  _mm_storeu_ps(&dst->alpha, _mm256_cvtpd_ps(v));
}

// Resolve of sampling.cpp: alpha over the coverage, held to [0, 1] (NaN stays NaN),
// colour over alpha's sum, none where there is no alpha.
template <class Pixel>
HOSTSIM_AVX2 inline void Resolve(__m256d sums, double coverage, Pixel* dst) {
  constexpr double max = PixelTraits<Pixel>::kMax;
  const __m128d lo = _mm256_castpd256_pd128(sums);
  const double s0 = _mm_cvtsd_f64(lo);
  const __m128d q = _mm_div_pd(_mm_setr_pd(s0, 1.0), _mm_setr_pd(coverage, s0));
  double alpha = coverage > 0 ? _mm_cvtsd_f64(q) : 0.0;
  if (alpha > 1.0) alpha = 1.0;
  if (alpha < 0.0) alpha = 0.0;
  __m256d colour = _mm256_setzero_pd();
  if (std::fabs(s0) > 1e-12)
    colour = _mm256_mul_pd(sums, _mm256_broadcastsd_pd(_mm_unpackhi_pd(q, q)));
  Store(_mm256_blend_pd(colour, _mm256_set1_pd(alpha * max), 1), dst);
}

// std::clamp(v, lo, hi) of two lanes, NaN and signed zeros as it has them.
HOSTSIM_AVX2 inline __m128d Clamp2(__m128d v, __m128d lo, __m128d hi) {
  const __m128d high = _mm_blendv_pd(v, hi, _mm_cmplt_pd(hi, v));
  return _mm_blendv_pd(high, lo, _mm_cmplt_pd(v, lo));
}

// AreaAverage of a box of exactly 2 x 2 pixels, as most of a ripple's are, with the
// box's x and y worked out side by side (BoxOf and Cover, lane for lane); false, with
// nothing written, for any other box.
template <class Pixel>
HOSTSIM_AVX2 inline bool Area2x2(const PF_EffectWorld& w, PF_Fixed x, PF_Fixed y, PF_Fixed x_radius,
                                 PF_Fixed y_radius, PF_Fixed area, Pixel* dst) {
  const __m128d inv = _mm_set1_pd(1.0 / 65536.0);
  const __m128d c =
      _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(_mm_setr_epi32(x, y, 0, 0)), inv), _mm_set1_pd(0.5));
  const __m128d r =
      _mm_andnot_pd(_mm_set1_pd(-0.0),
                    _mm_mul_pd(_mm_cvtepi32_pd(_mm_setr_epi32(x_radius, y_radius, 0, 0)), inv));
  const __m128d size = _mm_cvtepi32_pd(_mm_setr_epi32(w.width, w.height, 0, 0));
  const __m128d lo = Clamp2(_mm_sub_pd(c, r), _mm_setzero_pd(), size);
  const __m128d hi = Clamp2(_mm_add_pd(c, r), _mm_setzero_pd(), size);
  if (_mm_movemask_pd(_mm_cmpgt_pd(hi, lo)) != 3) return false;
  const __m128i first = _mm_cvttpd_epi32(lo);
  const __m128i count = _mm_sub_epi32(_mm_cvttpd_epi32(_mm_ceil_pd(hi)), first);
  if (_mm_cvtsi128_si64(count) != ((int64_t{2} << 32) | 2)) return false;
  // The covers of the first column and row, and of the second.
  const __m128d one = _mm_set1_pd(1.0);
  const __m128d k0 = _mm_cvtepi32_pd(first), k1 = _mm_add_pd(k0, one);
  const __m128d cover0 = _mm_sub_pd(_mm_min_pd(_mm_add_pd(k0, one), hi), _mm_max_pd(k0, lo));
  const __m128d cover1 = _mm_sub_pd(_mm_min_pd(_mm_add_pd(k1, one), hi), _mm_max_pd(k1, lo));
  const __m256d cx0 = _mm256_broadcastsd_pd(cover0), cx1 = _mm256_broadcastsd_pd(cover1);
  const __m256d cy0 = _mm256_broadcastsd_pd(_mm_unpackhi_pd(cover0, cover0));
  const __m256d cy1 = _mm256_broadcastsd_pd(_mm_unpackhi_pd(cover1, cover1));
  const Pixel* r0 =
      box_detail::Row<Pixel>(w, _mm_extract_epi32(first, 1)) + _mm_cvtsi128_si32(first);
  const Pixel* r1 =
      reinterpret_cast<const Pixel*>(reinterpret_cast<const unsigned char*>(r0) + w.rowbytes);
  const __m256d zero = _mm256_setzero_pd();
  const __m256d a0 = _mm256_add_pd(_mm256_add_pd(zero, _mm256_mul_pd(Premultiplied(r0[0]), cx0)),
                                   _mm256_mul_pd(Premultiplied(r0[1]), cx1));
  const __m256d a1 = _mm256_add_pd(_mm256_add_pd(zero, _mm256_mul_pd(Premultiplied(r1[0]), cx0)),
                                   _mm256_mul_pd(Premultiplied(r1[1]), cx1));
  const __m256d sums =
      _mm256_add_pd(_mm256_add_pd(zero, _mm256_mul_pd(a0, cy0)), _mm256_mul_pd(a1, cy1));
  Resolve(sums, area * (1.0 / 65536.0), dst);
  return true;
}

// AreaAverage of sampling.cpp.
template <class Pixel>
HOSTSIM_AVX2 inline void AreaAverage(const PF_EffectWorld& w, PF_Fixed x, PF_Fixed y,
                                     PF_Fixed x_radius, PF_Fixed y_radius, PF_Fixed area,
                                     Pixel* dst) {
  if (w.width <= 0 || w.height <= 0) {
    *dst = Pixel{};
    return;
  }
  if (Area2x2(w, x, y, x_radius, y_radius, area, dst)) return;
  const SampleBox b = BoxOf(w, x, y, x_radius, y_radius);
  __m256d sums = _mm256_setzero_pd();
  if (b.kind == SampleBox::kSmall) {
    sums = SumSmallBox<Pixel>(w, b);
  } else if (b.kind == SampleBox::kLarge) {
    const BoxSums s = SumLargeBox<Pixel>(w, *InfoOf(&w), b.x0, b.x1, b.y0, b.y1);
    sums = _mm256_set_m128d(s.hi, s.lo);
  }
  Resolve(sums, area * (1.0 / 65536.0), dst);
}

// One area sample, for the host's per-pixel call.
template <class Pixel>
HOSTSIM_AVX2 void AreaSample(const PF_EffectWorld& w, PF_Fixed x, PF_Fixed y, PF_Fixed x_radius,
                             PF_Fixed y_radius, PF_Fixed area, Pixel* dst) {
  AreaAverage(w, x, y, x_radius, y_radius, area, dst);
}

// AreaAverage of each of count samples; false for a sample of no area, which stops the
// run there.

// The nearest pixel of each of count positions (16.16), rounded half up, transparent
// outside the world: eight at a time with a gather where the world's byte offsets fit 32
// bits, else one at a time by `one`.
template <class Pixel, class One>
HOSTSIM_AVX2 inline void NearestRun(const PF_EffectWorld& w, A_long count, const PF_Fixed* x,
                                    const PF_Fixed* y, Pixel* dst, const One& one) {
  A_long i = 0;
  const bool fits =
      static_cast<int64_t>(w.rowbytes) * w.height < (int64_t{1} << 31) && w.rowbytes >= 0;
  if (fits) {
    const __m256i sign = _mm256_set1_epi32(INT32_MIN);
    const __m256i width = _mm256_xor_si256(_mm256_set1_epi32(w.width), sign);
    const __m256i height = _mm256_xor_si256(_mm256_set1_epi32(w.height), sign);
    const __m256i rowbytes = _mm256_set1_epi32(w.rowbytes);
    const __m256i one_bit = _mm256_set1_epi32(1);
    const auto* base = static_cast<const unsigned char*>(w.data);
    for (; i + 8 <= count; i += 8) {
      const __m256i fx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i));
      const __m256i fy = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + i));
      // (v + 0x8000) >> 16 without the addition's overflow: the whole part, and one more
      // when the fraction is a half or more.
      const __m256i ix = _mm256_add_epi32(_mm256_srai_epi32(fx, 16),
                                          _mm256_and_si256(_mm256_srli_epi32(fx, 15), one_bit));
      const __m256i iy = _mm256_add_epi32(_mm256_srai_epi32(fy, 16),
                                          _mm256_and_si256(_mm256_srli_epi32(fy, 15), one_bit));
      // Unsigned comparisons, by the sign bit flipped: negative coordinates are outside.
      const __m256i inside =
          _mm256_and_si256(_mm256_cmpgt_epi32(width, _mm256_xor_si256(ix, sign)),
                           _mm256_cmpgt_epi32(height, _mm256_xor_si256(iy, sign)));
      const __m256i offset =
          _mm256_add_epi32(_mm256_mullo_epi32(iy, rowbytes),
                           _mm256_mullo_epi32(ix, _mm256_set1_epi32(sizeof(Pixel))));
      PrefetchBelow<Pixel>(w, x[i], y[i]);
      if constexpr (sizeof(Pixel) == 4) {
        const __m256i p = _mm256_mask_i32gather_epi32(
            _mm256_setzero_si256(), reinterpret_cast<const int*>(base), offset, inside, 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), p);
      } else if constexpr (sizeof(Pixel) == 8) {
        const auto* b = reinterpret_cast<const long long*>(base);
        const __m256i lo =
            _mm256_mask_i32gather_epi64(_mm256_setzero_si256(), b, _mm256_castsi256_si128(offset),
                                        _mm256_cvtepi32_epi64(_mm256_castsi256_si128(inside)), 1);
        const __m256i hi = _mm256_mask_i32gather_epi64(
            _mm256_setzero_si256(), b, _mm256_extracti128_si256(offset, 1),
            _mm256_cvtepi32_epi64(_mm256_extracti128_si256(inside, 1)), 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), lo);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 4), hi);
      } else {
        // Sixteen-byte pixels, which no gather fetches: eight loads.
        alignas(32) int at[8], in[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(at), offset);
        _mm256_store_si256(reinterpret_cast<__m256i*>(in), inside);
        PrefetchBelow<Pixel>(w, x[i + 4], y[i + 4]);
        for (int k = 0; k < 8; ++k) {
          const __m128 p =
              in[k] ? _mm_loadu_ps(reinterpret_cast<const float*>(base + at[k])) : _mm_setzero_ps();
          _mm_storeu_ps(&dst[i + k].alpha, p);
        }
      }
    }
  }
  for (; i < count; ++i) one(x[i], y[i], dst + i);
}

}  // namespace hostsim::avx2

#endif

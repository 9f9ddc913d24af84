// Four area samples at once, one a lane of each register, for the run suite's area runs
// on processors with AVX2: each channel's arithmetic is AreaAverage's (sampling.cpp,
// box_sums.h), operation for operation and in the same order, so every sample gets the
// bits the per-pixel call gives it. A sample's chain of dependent operations is long
// and its work short; four side by side keep the processor busy. For four boxes of at
// most 3 x 3 pixels each, whose pixels' byte offsets fit 32 bits; the others are taken a
// sample at a time.
#pragma once

#include "hostsim/sampling_avx2.h"

#ifdef HOSTSIM_HAVE_AVX2_SAMPLING

namespace hostsim::avx2 {

// std::clamp(v, lo, hi) lane by lane, NaN and signed zeros as it has them.
HOSTSIM_AVX2 inline __m256d Clamp4(__m256d v, __m256d lo, __m256d hi) {
  const __m256d high = _mm256_blendv_pd(v, hi, _mm256_cmp_pd(hi, v, _CMP_LT_OQ));
  return _mm256_blendv_pd(high, lo, _mm256_cmp_pd(v, lo, _CMP_LT_OQ));
}

// Cover(a, b, i) of box_sums.h: std::min(b, i + 1) - std::max(a, i).
HOSTSIM_AVX2 inline __m256d Cover4(__m256d a, __m256d b, __m128i i) {
  const __m256d left = _mm256_cvtepi32_pd(i);
  return _mm256_sub_pd(_mm256_min_pd(_mm256_add_pd(left, _mm256_set1_pd(1.0)), b),
                       _mm256_max_pd(left, a));
}

// All ones in the 64-bit lanes whose 32-bit mask is set.
HOSTSIM_AVX2 inline __m256d Widen(__m128i mask) {
  return _mm256_castsi256_pd(_mm256_cvtepi32_epi64(mask));
}

// Four pixels' channels as doubles, a pixel a lane.
struct Channels4 {
  __m256d a, r, g, b;
};

HOSTSIM_AVX2 inline Channels4 Fetch4(const unsigned char* base, __m128i offset, const PF_Pixel8*) {
  // Four loads: cheaper than a gather on the processors at hand.
  int v[4];
  std::memcpy(&v[0], base + _mm_cvtsi128_si32(offset), 4);
  std::memcpy(&v[1], base + _mm_extract_epi32(offset, 1), 4);
  std::memcpy(&v[2], base + _mm_extract_epi32(offset, 2), 4);
  std::memcpy(&v[3], base + _mm_extract_epi32(offset, 3), 4);
  const __m128i p = _mm_setr_epi32(v[0], v[1], v[2], v[3]);
  const __m128i byte = _mm_set1_epi32(0xFF);
  return {_mm256_cvtepi32_pd(_mm_and_si128(p, byte)),
          _mm256_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(p, 8), byte)),
          _mm256_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(p, 16), byte)),
          _mm256_cvtepi32_pd(_mm_srli_epi32(p, 24))};
}

HOSTSIM_AVX2 inline Channels4 Fetch4(const unsigned char* base, __m128i offset, const PF_Pixel16*) {
  const __m256i p = _mm256_i32gather_epi64(reinterpret_cast<const long long*>(base), offset, 1);
  // Each pixel's first and second four bytes: (alpha, red) and (green, blue).
  const __m128i first = _mm256_castsi256_si128(
      _mm256_permutevar8x32_epi32(p, _mm256_setr_epi32(0, 2, 4, 6, 0, 0, 0, 0)));
  const __m128i second = _mm256_castsi256_si128(
      _mm256_permutevar8x32_epi32(p, _mm256_setr_epi32(1, 3, 5, 7, 0, 0, 0, 0)));
  const __m128i low = _mm_set1_epi32(0xFFFF);
  return {_mm256_cvtepi32_pd(_mm_and_si128(first, low)),
          _mm256_cvtepi32_pd(_mm_srli_epi32(first, 16)),
          _mm256_cvtepi32_pd(_mm_and_si128(second, low)),
          _mm256_cvtepi32_pd(_mm_srli_epi32(second, 16))};
}

HOSTSIM_AVX2 inline Channels4 Fetch4(const unsigned char* base, __m128i offset,
                                     const PF_PixelFloat*) {
  alignas(16) int at[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(at), offset);
  __m128 p0 = _mm_loadu_ps(reinterpret_cast<const float*>(base + at[0]));
  __m128 p1 = _mm_loadu_ps(reinterpret_cast<const float*>(base + at[1]));
  __m128 p2 = _mm_loadu_ps(reinterpret_cast<const float*>(base + at[2]));
  __m128 p3 = _mm_loadu_ps(reinterpret_cast<const float*>(base + at[3]));
  _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
  return {_mm256_cvtps_pd(p0), _mm256_cvtps_pd(p1), _mm256_cvtps_pd(p2), _mm256_cvtps_pd(p3)};
}

// ToChannel of four values.
template <class Pixel>
HOSTSIM_AVX2 inline __m128i IntegerChannel4(__m256d v) {
  constexpr double max = PixelTraits<Pixel>::kMax;
  v = _mm256_min_pd(_mm256_max_pd(v, _mm256_setzero_pd()), _mm256_set1_pd(max));
  return _mm256_cvttpd_epi32(_mm256_add_pd(v, _mm256_set1_pd(0.5)));
}

HOSTSIM_AVX2 inline void Store4(const Channels4& c, PF_Pixel8* dst) {
  const __m128i p = _mm_or_si128(_mm_or_si128(IntegerChannel4<PF_Pixel8>(c.a),
                                              _mm_slli_epi32(IntegerChannel4<PF_Pixel8>(c.r), 8)),
                                 _mm_or_si128(_mm_slli_epi32(IntegerChannel4<PF_Pixel8>(c.g), 16),
                                              _mm_slli_epi32(IntegerChannel4<PF_Pixel8>(c.b), 24)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), p);
}

HOSTSIM_AVX2 inline void Store4(const Channels4& c, PF_Pixel16* dst) {
  const __m128i first = _mm_or_si128(IntegerChannel4<PF_Pixel16>(c.a),
                                     _mm_slli_epi32(IntegerChannel4<PF_Pixel16>(c.r), 16));
  const __m128i second = _mm_or_si128(IntegerChannel4<PF_Pixel16>(c.g),
                                      _mm_slli_epi32(IntegerChannel4<PF_Pixel16>(c.b), 16));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_unpacklo_epi32(first, second));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2), _mm_unpackhi_epi32(first, second));
}

HOSTSIM_AVX2 inline void Store4(const Channels4& c, PF_PixelFloat* dst) {
  __m128 a = _mm256_cvtpd_ps(c.a), r = _mm256_cvtpd_ps(c.r), g = _mm256_cvtpd_ps(c.g),
         b = _mm256_cvtpd_ps(c.b);
  _MM_TRANSPOSE4_PS(a, r, g, b);
  _mm_storeu_ps(&dst[0].alpha, a);
  _mm_storeu_ps(&dst[1].alpha, r);
  _mm_storeu_ps(&dst[2].alpha, g);
  _mm_storeu_ps(&dst[3].alpha, b);
}

// One channel's term of a pixel in a box's sum along its row: Premultiplied (nothing for
// a transparent pixel), Scaled by the pixel's cover, masked to the box.
HOSTSIM_AVX2 inline __m256d Term(__m256d a, __m256d channel, __m256d seen, __m256d cover,
                                 __m256d in_box) {
  return _mm256_and_pd(_mm256_mul_pd(_mm256_and_pd(_mm256_mul_pd(a, channel), seen), cover),
                       in_box);
}

HOSTSIM_AVX2 inline __m256d Load4(const PF_Fixed* v) {
  return _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v)));
}

// The four boxes' sums over a window of kSize x kSize pixels from each box's first
// pixel, masked as SumWindow masks them.
template <class Pixel, int kSize>
HOSTSIM_AVX2 inline Channels4 SumWindow4(const PF_EffectWorld& w, __m256d x0, __m256d x1,
                                         __m256d y0, __m256d y1, __m128i i0, __m128i j0,
                                         __m128i columns, __m128i rows) {
  constexpr double inv_max = 1.0 / PixelTraits<Pixel>::kMax;
  const auto* base = static_cast<const unsigned char*>(w.data);
  const __m128i last_column = _mm_add_epi32(i0, _mm_sub_epi32(columns, _mm_set1_epi32(1)));
  const __m128i last_row = _mm_add_epi32(j0, _mm_sub_epi32(rows, _mm_set1_epi32(1)));
  __m128i column_bytes[kSize];
  __m256d cover[kSize], in_box[kSize];
  for (int k = 0; k < kSize; ++k) {
    const __m128i column = _mm_min_epi32(_mm_add_epi32(i0, _mm_set1_epi32(k)), last_column);
    column_bytes[k] = _mm_mullo_epi32(column, _mm_set1_epi32(sizeof(Pixel)));
    cover[k] = Cover4(x0, x1, column);
    in_box[k] = Widen(_mm_cmpgt_epi32(columns, _mm_set1_epi32(k)));
  }
  const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
  Channels4 sums{zero, zero, zero, zero};
  for (int j = 0; j < kSize; ++j) {
    const __m128i row = _mm_min_epi32(_mm_add_epi32(j0, _mm_set1_epi32(j)), last_row);
    const __m128i row_bytes = _mm_mullo_epi32(row, _mm_set1_epi32(w.rowbytes));
    Channels4 along{zero, zero, zero, zero};
    for (int k = 0; k < kSize; ++k) {
      const Channels4 p = Fetch4(base, _mm_add_epi32(row_bytes, column_bytes[k]),
                                 static_cast<const Pixel*>(nullptr));
      // Premultiplied, then Scaled by the cover, each term masked to the box.
      const __m256d a = _mm256_mul_pd(p.a, _mm256_set1_pd(inv_max));
      const __m256d seen = _mm256_cmp_pd(a, zero, _CMP_NEQ_UQ);
      along.a = _mm256_add_pd(along.a, Term(a, one, seen, cover[k], in_box[k]));
      along.r = _mm256_add_pd(along.r, Term(a, p.r, seen, cover[k], in_box[k]));
      along.g = _mm256_add_pd(along.g, Term(a, p.g, seen, cover[k], in_box[k]));
      along.b = _mm256_add_pd(along.b, Term(a, p.b, seen, cover[k], in_box[k]));
    }
    const __m256d cover_y = Cover4(y0, y1, row);
    const __m256d row_in_box = Widen(_mm_cmpgt_epi32(rows, _mm_set1_epi32(j)));
    sums.a = _mm256_add_pd(sums.a, _mm256_and_pd(_mm256_mul_pd(along.a, cover_y), row_in_box));
    sums.r = _mm256_add_pd(sums.r, _mm256_and_pd(_mm256_mul_pd(along.r, cover_y), row_in_box));
    sums.g = _mm256_add_pd(sums.g, _mm256_and_pd(_mm256_mul_pd(along.g, cover_y), row_in_box));
    sums.b = _mm256_add_pd(sums.b, _mm256_and_pd(_mm256_mul_pd(along.b, cover_y), row_in_box));
  }
  return sums;
}

// AreaAverage of samples [0, 4); false, with nothing written, when a box is empty or
// reaches more than 3 x 3 pixels. The world has pixels, its byte offsets fit 32 bits and
// every area is above 0.
template <class Pixel>
HOSTSIM_AVX2 inline bool AreaAverage4(const PF_EffectWorld& w, const PF_Fixed* x, const PF_Fixed* y,
                                      const PF_Fixed* x_radius, const PF_Fixed* y_radius,
                                      const PF_Fixed* area, Pixel* dst) {
  const __m256d inv_fixed = _mm256_set1_pd(1.0 / 65536.0), half = _mm256_set1_pd(0.5);
  const __m256d sign = _mm256_set1_pd(-0.0), zero = _mm256_setzero_pd();
  const __m256d width = _mm256_set1_pd(double(w.width)), height = _mm256_set1_pd(double(w.height));
  // BoxOf.
  const __m256d cx = _mm256_add_pd(_mm256_mul_pd(Load4(x), inv_fixed), half);
  const __m256d cy = _mm256_add_pd(_mm256_mul_pd(Load4(y), inv_fixed), half);
  const __m256d rx = _mm256_andnot_pd(sign, _mm256_mul_pd(Load4(x_radius), inv_fixed));
  const __m256d ry = _mm256_andnot_pd(sign, _mm256_mul_pd(Load4(y_radius), inv_fixed));
  const __m256d x0 = Clamp4(_mm256_sub_pd(cx, rx), zero, width),
                x1 = Clamp4(_mm256_add_pd(cx, rx), zero, width);
  const __m256d y0 = Clamp4(_mm256_sub_pd(cy, ry), zero, height),
                y1 = Clamp4(_mm256_add_pd(cy, ry), zero, height);
  const __m256d some =
      _mm256_and_pd(_mm256_cmp_pd(x1, x0, _CMP_GT_OQ), _mm256_cmp_pd(y1, y0, _CMP_GT_OQ));
  if (_mm256_movemask_pd(some) != 0xF) return false;
  const __m128i i0 = _mm256_cvttpd_epi32(x0), j0 = _mm256_cvttpd_epi32(y0);
  // CeilIndex: for the values here, the ceiling.
  const __m128i columns = _mm_sub_epi32(_mm256_cvttpd_epi32(_mm256_ceil_pd(x1)), i0);
  const __m128i rows = _mm_sub_epi32(_mm256_cvttpd_epi32(_mm256_ceil_pd(y1)), j0);
  const __m128i most = _mm_max_epi32(columns, rows);
  const __m128i widest = _mm_max_epi32(most, _mm_shuffle_epi32(most, _MM_SHUFFLE(1, 0, 3, 2)));
  const int size =
      _mm_cvtsi128_si32(_mm_max_epi32(widest, _mm_shuffle_epi32(widest, _MM_SHUFFLE(2, 3, 0, 1))));
  if (size > 3) return false;
  const Channels4 sums = size <= 2 ? SumWindow4<Pixel, 2>(w, x0, x1, y0, y1, i0, j0, columns, rows)
                                   : SumWindow4<Pixel, 3>(w, x0, x1, y0, y1, i0, j0, columns, rows);
  // Resolve.
  constexpr double max = PixelTraits<Pixel>::kMax;
  const __m256d coverage = _mm256_mul_pd(Load4(area), inv_fixed);
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d q = _mm256_div_pd(sums.a, coverage);
  const __m256d inv = _mm256_div_pd(one, sums.a);
  __m256d alpha = _mm256_and_pd(q, _mm256_cmp_pd(coverage, zero, _CMP_GT_OQ));
  alpha = _mm256_blendv_pd(alpha, one, _mm256_cmp_pd(alpha, one, _CMP_GT_OQ));
  alpha = _mm256_blendv_pd(alpha, zero, _mm256_cmp_pd(alpha, zero, _CMP_LT_OQ));
  const __m256d colour =
      _mm256_cmp_pd(_mm256_andnot_pd(sign, sums.a), _mm256_set1_pd(1e-12), _CMP_GT_OQ);
  const Channels4 out{_mm256_mul_pd(alpha, _mm256_set1_pd(max)),
                      _mm256_and_pd(_mm256_mul_pd(sums.r, inv), colour),
                      _mm256_and_pd(_mm256_mul_pd(sums.g, inv), colour),
                      _mm256_and_pd(_mm256_mul_pd(sums.b, inv), colour)};
  Store4(out, dst);
  return true;
}

// AreaAverage of each of count samples, four at a time where AreaAverage4 takes them;
// false for a sample of no area, which stops the run there.
template <class Pixel>
HOSTSIM_AVX2 bool AreaRun(const PF_EffectWorld& w, A_long count, const PF_Fixed* x,
                          const PF_Fixed* y, const PF_Fixed* x_radius, const PF_Fixed* y_radius,
                          const PF_Fixed* area, Pixel* dst) {
  const bool lanes = w.width > 0 && w.height > 0 && w.rowbytes >= 0 &&
                     static_cast<int64_t>(w.rowbytes) * w.height < (int64_t{1} << 31);
  A_long i = 0;
  if (lanes) {
    for (; i + 4 <= count; i += 4) {
      const __m128i some = _mm_cmpgt_epi32(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(area + i)), _mm_setzero_si128());
      // A sample of no area ends the run: the samples from here are taken one at a time.
      if (_mm_movemask_ps(_mm_castsi128_ps(some)) != 0xF) break;
      PrefetchBelow<Pixel>(w, x[i], y[i]);
      if (AreaAverage4(w, x + i, y + i, x_radius + i, y_radius + i, area + i, dst + i)) continue;
      for (A_long k = i; k < i + 4; ++k)
        AreaAverage(w, x[k], y[k], x_radius[k], y_radius[k], area[k], dst + k);
    }
  }
  for (; i < count; ++i) {
    if (area[i] <= 0) return false;
    AreaAverage(w, x[i], y[i], x_radius[i], y_radius[i], area[i], dst + i);
  }
  return true;
}

}  // namespace hostsim::avx2

#endif

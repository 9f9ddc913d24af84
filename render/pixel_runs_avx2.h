// The run kernels for processors with AVX2, four pixels at a time. The module is built
// for every x86-64 processor: only these functions are compiled for AVX2 (a target
// attribute, not a build flag), and PrepareRuns calls them only where the processor has
// it. Each vector operation is the scalar operation of render/pixel_math.h on four
// pixels, in the same order and without fused multiply-adds, so the results are the
// same bits.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
#define UNDULOR_HAVE_AVX2_RUNS 1

#include <immintrin.h>

#include "render/pixel_math.h"

#define UNDULOR_AVX2 __attribute__((target("avx2")))

namespace avx2_runs {

// The x coordinates x0 .. x0 + 3 as doubles. Lanes past the largest 32-bit x wrap; they
// stand for no pixel, as the host never iterates there.
UNDULOR_AVX2 inline __m256d Columns(A_long x0) {
  const __m128i x = _mm_add_epi32(_mm_set1_epi32(x0), _mm_setr_epi32(0, 1, 2, 3));
  return _mm256_cvtepi32_pd(x);
}

// TruncToInt32 of four values: beyond the 32 bits they saturate, NaN is 0.
UNDULOR_AVX2 inline __m128i Saturated4(__m256d v) {
  // At or below -2^31 - 1 the conversion's INT32_MIN is the saturated value already.
  const __m256d high = _mm256_cmp_pd(v, _mm256_set1_pd(2147483648.0), _CMP_GE_OQ);
  const __m256d nan = _mm256_cmp_pd(v, v, _CMP_UNORD_Q);
  v = _mm256_blendv_pd(v, _mm256_set1_pd(2147483647.0), high);
  v = _mm256_blendv_pd(v, _mm256_setzero_pd(), nan);
  return _mm256_cvttpd_epi32(v);
}

// TruncToInt32 of two sets of four values, stored at a and b. The conversion gives
// INT32_MIN for NaN and for everything out of range: without it in any lane, every lane
// is stored as converted. One test for the two costs less than blends.
UNDULOR_AVX2 inline void StoreTrunc4x2(__m256d u, __m256d v, PF_Fixed* a, PF_Fixed* b) {
  __m128i tu = _mm256_cvttpd_epi32(u), tv = _mm256_cvttpd_epi32(v);
  const __m128i min = _mm_set1_epi32(INT32_MIN);
  const __m128i odd = _mm_or_si128(_mm_cmpeq_epi32(tu, min), _mm_cmpeq_epi32(tv, min));
  if (__builtin_expect(_mm_movemask_ps(_mm_castsi128_ps(odd)) != 0, 0)) {
    tu = Saturated4(u);
    tv = Saturated4(v);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(a), tu);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(b), tv);
}

UNDULOR_AVX2 inline __m256d Abs(__m256d v) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), v); }

// What the distortion of one row needs, in registers: read once per run, since the
// stores of a run may alias anything to the compiler.
struct RowConstants {
  __m256d inv_sx, cxo, dy, dy2, py, bias, one, k, off_x, off_y, fix_sx, fix_sy;
  __m256d last, zero;
  __m128i last_index;
  const double* p;
};

UNDULOR_AVX2 inline RowConstants ConstantsOf(const PixelGeometry& g, A_long y) {
  RowConstants c;
  const double py = y * g.inv_sy;
  const double dy = py - g.cyo;
  c.inv_sx = _mm256_set1_pd(g.inv_sx);
  c.cxo = _mm256_set1_pd(g.cxo);
  c.dy = _mm256_set1_pd(dy);
  c.dy2 = _mm256_set1_pd(dy * dy);
  c.py = _mm256_set1_pd(py);
  c.bias = _mm256_set1_pd(kDistanceBias);
  c.one = _mm256_set1_pd(1.0);
  c.k = _mm256_set1_pd(g.k);
  c.off_x = _mm256_set1_pd(g.off_x);
  c.off_y = _mm256_set1_pd(g.off_y);
  c.fix_sx = _mm256_set1_pd(g.fix_sx);
  c.fix_sy = _mm256_set1_pd(g.fix_sy);
  c.last = _mm256_set1_pd(g.profile.last);
  c.zero = _mm256_setzero_pd();
  c.last_index = _mm_set1_epi32(g.profile.last - 1);
  c.p = g.profile.p;
  return c;
}

// Lookup of four positions.
UNDULOR_AVX2 inline __m256d Lookup4(const RowConstants& c, __m256d u) {
  // max(u, 0) is 0 for NaN too: the second operand is taken when either is NaN.
  u = _mm256_max_pd(u, c.zero);
  u = _mm256_min_pd(u, c.last);
  __m128i i = _mm256_cvttpd_epi32(u);
  i = _mm_min_epi32(i, c.last_index);
  // Each lane's two neighbouring entries in one load, then regrouped: cheaper than two
  // gathers on the processors at hand. The indices come out two at a time.
  const uint64_t i01 = static_cast<uint64_t>(_mm_cvtsi128_si64(i));
  const uint64_t i23 = static_cast<uint64_t>(_mm_extract_epi64(i, 1));
  const __m128d a = _mm_loadu_pd(c.p + static_cast<int32_t>(i01));
  const __m128d b = _mm_loadu_pd(c.p + static_cast<int32_t>(i01 >> 32));
  const __m128d d2 = _mm_loadu_pd(c.p + static_cast<int32_t>(i23));
  const __m128d d3 = _mm_loadu_pd(c.p + static_cast<int32_t>(i23 >> 32));
  const __m256d p0 = _mm256_set_m128d(_mm_unpacklo_pd(d2, d3), _mm_unpacklo_pd(a, b));
  const __m256d p1 = _mm256_set_m128d(_mm_unpackhi_pd(d2, d3), _mm_unpackhi_pd(a, b));
  const __m256d f = _mm256_sub_pd(u, _mm256_cvtepi32_pd(i));
  return _mm256_add_pd(p0, _mm256_mul_pd(_mm256_sub_pd(p1, p0), f));
}

// The distortion of four pixels of the row from x0: PlaceOf<kHighQuality> lane by lane.
// Writes the source points and, at high quality, the half-extents.
template <bool kHighQuality>
UNDULOR_AVX2 inline void Places4(const RowConstants& c, A_long x0, PF_Fixed* xs, PF_Fixed* ys,
                                 PF_Fixed* x_radius, PF_Fixed* y_radius) {
  const __m256d px = _mm256_mul_pd(Columns(x0), c.inv_sx);
  const __m256d dx = _mm256_sub_pd(px, c.cxo);
  const __m256d d = _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), c.dy2));
  const __m256d e = _mm256_add_pd(d, c.bias);
  const __m256d w = _mm256_div_pd(c.one, e);
  const __m256d ux = _mm256_mul_pd(dx, w);
  const __m256d uy = _mm256_mul_pd(c.dy, w);
  const __m256d h = Lookup4(c, _mm256_mul_pd(e, c.k));
  const __m256d sx = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(h, ux), px), c.off_x);
  const __m256d sy = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(h, uy), c.py), c.off_y);
  StoreTrunc4x2(_mm256_mul_pd(sx, c.fix_sx), _mm256_mul_pd(sy, c.fix_sy), xs, ys);
  if constexpr (kHighQuality) {
    const __m256d next = Lookup4(c, _mm256_mul_pd(_mm256_add_pd(e, c.one), c.k));
    __m256d v = _mm256_sub_pd(next, h);
    // The limit as the first operand: a NaN slope passes through, as in the scalar code.
    v = _mm256_max_pd(_mm256_set1_pd(-kSlopeLimit), v);
    v = _mm256_min_pd(_mm256_set1_pd(kSlopeLimit), v);
    const __m256d half = _mm256_set1_pd(32768.0);
    const __m256d rx = _mm256_add_pd(_mm256_mul_pd(Abs(_mm256_mul_pd(v, ux)), c.fix_sx), half);
    const __m256d ry = _mm256_add_pd(_mm256_mul_pd(Abs(_mm256_mul_pd(v, uy)), c.fix_sy), half);
    StoreTrunc4x2(rx, ry, x_radius, y_radius);
  }
}

// Pixel x0 + i.
inline A_long ColumnAt(A_long x0, uint32_t i) {
  return static_cast<A_long>(static_cast<uint32_t>(x0) + i);
}

// Eight pixels a step where the run has them: two sets of four whose chains of
// dependent operations the processor runs side by side.
UNDULOR_AVX2 inline void DraftRun(const PixelGeometry& g, A_long x0, A_long y, uint32_t n,
                                  ::DraftRun& run) {
  const RowConstants c = ConstantsOf(g, y);
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    Places4<false>(c, ColumnAt(x0, i), run.xs + i, run.ys + i, nullptr, nullptr);
    Places4<false>(c, ColumnAt(x0, i + 4), run.xs + i + 4, run.ys + i + 4, nullptr, nullptr);
  }
  if (i < n) Places4<false>(c, ColumnAt(x0, i), run.xs + i, run.ys + i, nullptr, nullptr);
}

// BoxArea of four pixels. The half-extents are never negative (at least half a pixel, or
// 0 for a box that is not a number), so the product's shift is the same unsigned.
UNDULOR_AVX2 inline __m128i Areas4(const PF_Fixed* x_radius, const PF_Fixed* y_radius) {
  const __m256i xr =
      _mm256_cvtepi32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x_radius)));
  const __m256i yr =
      _mm256_cvtepi32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y_radius)));
  __m256i area = _mm256_slli_epi64(_mm256_srli_epi64(_mm256_mul_epi32(xr, yr), 16), 2);
  const __m256i most = _mm256_set1_epi64x(INT32_MAX);
  area = _mm256_blendv_epi8(area, most, _mm256_cmpgt_epi64(area, most));
  // The low halves of the four 64-bit lanes.
  return _mm256_castsi256_si128(
      _mm256_permutevar8x32_epi32(area, _mm256_setr_epi32(0, 2, 4, 6, 0, 0, 0, 0)));
}

UNDULOR_AVX2 inline void BestRun(const PixelGeometry& g, A_long x0, A_long y, uint32_t n,
                                 ::BestRun& run) {
  const RowConstants c = ConstantsOf(g, y);
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    Places4<true>(c, ColumnAt(x0, i), run.xs + i, run.ys + i, run.x_radius + i, run.y_radius + i);
    Places4<true>(c, ColumnAt(x0, i + 4), run.xs + i + 4, run.ys + i + 4, run.x_radius + i + 4,
                  run.y_radius + i + 4);
  }
  if (i < n)
    Places4<true>(c, ColumnAt(x0, i), run.xs + i, run.ys + i, run.x_radius + i, run.y_radius + i);
  for (i = 0; i < n; i += 4) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(run.area + i),
                     Areas4(run.x_radius + i, run.y_radius + i));
  }
}

// BumpLevel of four pixels plus the grey's offset.
UNDULOR_AVX2 inline __m256d Levels4(const RowConstants& c, A_long x0, __m256d offset) {
  const __m256d dx = _mm256_sub_pd(_mm256_mul_pd(Columns(x0), c.inv_sx), c.cxo);
  const __m256d d = _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), c.dy2));
  return _mm256_add_pd(Lookup4(c, _mm256_mul_pd(d, c.k)), offset);
}

// An integer grey: 0 below (and for NaN), full scale at and above it, else truncated.
UNDULOR_AVX2 inline __m128i Grey4(__m256d v, double full) {
  v = _mm256_max_pd(v, _mm256_setzero_pd());
  v = _mm256_min_pd(v, _mm256_set1_pd(full));
  return _mm256_cvttpd_epi32(v);
}

UNDULOR_AVX2 inline void BumpRun8(const PixelGeometry& g, A_long x0, A_long y, uint32_t n,
                                  BumpRun<PF_Pixel8>& run) {
  const RowConstants c = ConstantsOf(g, y);
  const __m256d offset = _mm256_set1_pd(127.5);
  for (uint32_t i = 0; i < n; i += 4) {
    const A_long x = static_cast<A_long>(static_cast<uint32_t>(x0) + i);
    const __m128i grey1 = Grey4(Levels4(c, x, offset), 255.0);
    // The same byte in all four channels.
    const __m128i grey = _mm_mullo_epi32(grey1, _mm_set1_epi32(0x01010101));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(run.grey + i), grey);
  }
}

UNDULOR_AVX2 inline void BumpRun16(const PixelGeometry& g, A_long x0, A_long y, uint32_t n,
                                   BumpRun<PF_Pixel16>& run) {
  const RowConstants c = ConstantsOf(g, y);
  const __m256d offset = _mm256_set1_pd(16384.0);
  for (uint32_t i = 0; i < n; i += 4) {
    const A_long x = static_cast<A_long>(static_cast<uint32_t>(x0) + i);
    const __m128i grey1 = Grey4(Levels4(c, x, offset), 32768.0);
    // Each pixel's 16-bit grey in all four of its channels.
    const __m128i twice = _mm_or_si128(grey1, _mm_slli_epi32(grey1, 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(run.grey + i), _mm_unpacklo_epi32(twice, twice));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(run.grey + i + 2), _mm_unpackhi_epi32(twice, twice));
  }
}

UNDULOR_AVX2 inline void BumpRunFloat(const PixelGeometry& g, A_long x0, A_long y, uint32_t n,
                                      BumpRun<PF_PixelFloat>& run) {
  const RowConstants c = ConstantsOf(g, y);
  const __m256d offset = _mm256_set1_pd(0.5);
  for (uint32_t i = 0; i < n; i += 4) {
    const A_long x = static_cast<A_long>(static_cast<uint32_t>(x0) + i);
    const __m256d v = Levels4(c, x, offset);
    const __m128 colour = _mm256_cvtpd_ps(v);
    const __m256d held = _mm256_min_pd(_mm256_max_pd(v, _mm256_setzero_pd()), _mm256_set1_pd(1.0));
    const __m128 alpha = _mm256_cvtpd_ps(held);
    // Pixels (alpha, colour, colour, colour), two by two from the interleaved lanes.
    const __m128 lo = _mm_unpacklo_ps(alpha, colour);  // a0 c0 a1 c1
    const __m128 hi = _mm_unpackhi_ps(alpha, colour);  // a2 c2 a3 c3
    float* out = &run.grey[i].alpha;
    _mm_storeu_ps(out, _mm_shuffle_ps(lo, lo, _MM_SHUFFLE(1, 1, 1, 0)));
    _mm_storeu_ps(out + 4, _mm_shuffle_ps(lo, lo, _MM_SHUFFLE(3, 3, 3, 2)));
    _mm_storeu_ps(out + 8, _mm_shuffle_ps(hi, hi, _MM_SHUFFLE(1, 1, 1, 0)));
    _mm_storeu_ps(out + 12, _mm_shuffle_ps(hi, hi, _MM_SHUFFLE(3, 3, 3, 2)));
  }
}

// Whether the processor and the system run AVX2 code.
inline bool Available() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

}  // namespace avx2_runs

#endif

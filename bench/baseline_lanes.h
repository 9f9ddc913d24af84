// The baselines' geometry, eight pixels of a row at a time in single precision with fused
// multiply-adds: where each pixel reads the input and, at best quality, the half-extents
// of its box, from the radial table. Compiled for AVX2 and FMA, as a loop tuned for the
// machine it runs on is.
#pragma once

#include <immintrin.h>

#include "bench/radial_table.h"

namespace undulor_bench {

// What every pixel of one row shares.
struct RowLanes {
  RowLanes(const RadialTable& table, float centre_x, float centre_y, int y)
      : cx(_mm256_set1_ps(centre_x)),
        dy(_mm256_set1_ps(static_cast<float>(y) - centre_y)),
        dy2(_mm256_mul_ps(dy, dy)),
        py(_mm256_set1_ps(static_cast<float>(y))),
        k(_mm256_set1_ps(table.k())),
        last(_mm256_set1_ps(table.last())),
        lut(table.data()) {}
  __m256 cx, dy, dy2, py, k, last;
  const float* lut;
};

// Buffer pixel coordinates: the source point; at best quality the box's half-extents.
struct Lanes8 {
  __m256 sx, sy;
  __m256 rx, ry;
};

inline __m256 Columns8(int x0) {
  return _mm256_add_ps(_mm256_set1_ps(static_cast<float>(x0)),
                       _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7));
}

// RadialTable::At of eight distances, the positions held to the table.
inline __m256 TableAt8(const RowLanes& r, __m256 e) {
  const __m256 u = _mm256_min_ps(_mm256_mul_ps(e, r.k), r.last);
  const __m256i i = _mm256_cvttps_epi32(u);
  const __m256 f = _mm256_sub_ps(u, _mm256_cvtepi32_ps(i));
  const float* lut = r.lut;
  const __m256 a = _mm256_i32gather_ps(lut, i, 4);
  const __m256 b = _mm256_i32gather_ps(lut + 1, i, 4);
  return _mm256_fmadd_ps(_mm256_sub_ps(b, a), f, a);
}

template <bool kBox>
inline Lanes8 Place8(const RowLanes& r, int x0) {
  const __m256 px = Columns8(x0);
  const __m256 dx = _mm256_sub_ps(px, r.cx);
  const __m256 d = _mm256_sqrt_ps(_mm256_fmadd_ps(dx, dx, r.dy2));
  const __m256 e = _mm256_add_ps(d, _mm256_set1_ps(0.001f));
  const __m256 h = TableAt8(r, e);
  // 1 / e: the estimate and one Newton step, 23 bits.
  __m256 inv = _mm256_rcp_ps(e);
  inv = _mm256_mul_ps(inv, _mm256_fnmadd_ps(e, inv, _mm256_set1_ps(2.0f)));
  const __m256 ux = _mm256_mul_ps(dx, inv);
  const __m256 uy = _mm256_mul_ps(r.dy, inv);
  Lanes8 out;
  out.sx = _mm256_fmadd_ps(h, ux, px);
  out.sy = _mm256_fmadd_ps(h, uy, r.py);
  if constexpr (kBox) {
    const __m256 next = TableAt8(r, _mm256_add_ps(e, _mm256_set1_ps(1.0f)));
    const __m256 limit = _mm256_set1_ps(64.0f);
    const __m256 v = _mm256_max_ps(_mm256_min_ps(_mm256_sub_ps(next, h), limit),
                                   _mm256_sub_ps(_mm256_setzero_ps(), limit));
    const __m256 sign = _mm256_set1_ps(-0.0f);
    const __m256 half = _mm256_set1_ps(0.5f);
    out.rx = _mm256_add_ps(_mm256_andnot_ps(sign, _mm256_mul_ps(v, ux)), half);
    out.ry = _mm256_add_ps(_mm256_andnot_ps(sign, _mm256_mul_ps(v, uy)), half);
  }
  return out;
}

}  // namespace undulor_bench

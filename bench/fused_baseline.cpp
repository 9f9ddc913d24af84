#include "bench/fused_baseline.h"

#include <cstring>
#include <opencv2/core.hpp>
#include <thread>

#include "bench/baseline_lanes.h"
#include "hostsim/pixel_traits.h"

namespace undulor_bench {

namespace {

// Rows ahead of the one being written whose input is prefetched: beyond the ripple's
// largest displacement in the scene, so that its reads find their lines in the cache.
constexpr int kPrefetchRows = 8;

// Byte offsets into the input of eight nearest pixels and which of them lie inside it.
struct Gather8 {
  __m256i offset;
  __m256i inside;  // sign bit set for a pixel inside the input
};

inline Gather8 NearestOf(const Lanes8& l, int width, int height, int rowbytes, int pixel_size) {
  const __m256 half = _mm256_set1_ps(0.5f);
  const __m256i ix = _mm256_cvttps_epi32(_mm256_floor_ps(_mm256_add_ps(l.sx, half)));
  const __m256i iy = _mm256_cvttps_epi32(_mm256_floor_ps(_mm256_add_ps(l.sy, half)));
  // A gather looks at each mask's sign bit only: negative coordinates clear it.
  const __m256i in_x = _mm256_andnot_si256(ix, _mm256_cmpgt_epi32(_mm256_set1_epi32(width), ix));
  const __m256i in_y = _mm256_andnot_si256(iy, _mm256_cmpgt_epi32(_mm256_set1_epi32(height), iy));
  Gather8 g;
  g.inside = _mm256_and_si256(in_x, in_y);
  g.offset = _mm256_add_epi32(_mm256_mullo_epi32(iy, _mm256_set1_epi32(rowbytes)),
                              _mm256_mullo_epi32(ix, _mm256_set1_epi32(pixel_size)));
  return g;
}

// Eight pixels at the offsets, transparent black outside, stored at `out`.
template <class Pixel>
inline void Fetch8(const unsigned char* base, const Gather8& g, Pixel* out);

template <>
inline void Fetch8<PF_Pixel8>(const unsigned char* base, const Gather8& g, PF_Pixel8* out) {
  const __m256i p = _mm256_mask_i32gather_epi32(
      _mm256_setzero_si256(), reinterpret_cast<const int*>(base), g.offset, g.inside, 1);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), p);
}

template <>
inline void Fetch8<PF_Pixel16>(const unsigned char* base, const Gather8& g, PF_Pixel16* out) {
  const auto* b = reinterpret_cast<const long long*>(base);
  const __m128i off_lo = _mm256_castsi256_si128(g.offset),
                off_hi = _mm256_extracti128_si256(g.offset, 1);
  const __m256i in_lo = _mm256_cvtepi32_epi64(_mm256_castsi256_si128(g.inside));
  const __m256i in_hi = _mm256_cvtepi32_epi64(_mm256_extracti128_si256(g.inside, 1));
  const __m256i lo = _mm256_mask_i32gather_epi64(_mm256_setzero_si256(), b, off_lo, in_lo, 1);
  const __m256i hi = _mm256_mask_i32gather_epi64(_mm256_setzero_si256(), b, off_hi, in_hi, 1);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), lo);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4), hi);
}

template <>
inline void Fetch8<PF_PixelFloat>(const unsigned char* base, const Gather8& g, PF_PixelFloat* out) {
  // Sixteen-byte pixels: no gather fetches them; eight loads do.
  alignas(32) int offset[8], inside[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(offset), g.offset);
  _mm256_store_si256(reinterpret_cast<__m256i*>(inside), g.inside);
  for (int i = 0; i < 8; ++i) {
    const __m128 p = inside[i] < 0 ? _mm_loadu_ps(reinterpret_cast<const float*>(base + offset[i]))
                                   : _mm_setzero_ps();
    _mm_storeu_ps(&out[i].alpha, p);
  }
}

template <class Pixel>
void DraftRows(const PF_EffectWorld& in, const PF_EffectWorld& out, const RadialTable& table,
               float cx, float cy, int y0, int y1) {
  const auto* base = static_cast<const unsigned char*>(in.data);
  const int width = in.width, height = in.height, rowbytes = in.rowbytes;
  constexpr int kSize = sizeof(Pixel);
  for (int y = y0; y < y1; ++y) {
    const RowLanes row(table, cx, cy, y);
    Pixel* dst = reinterpret_cast<Pixel*>(static_cast<unsigned char*>(out.data) +
                                          static_cast<ptrdiff_t>(y) * out.rowbytes);
    const unsigned char* ahead = y + kPrefetchRows < height
                                     ? base + static_cast<ptrdiff_t>(y + kPrefetchRows) * rowbytes
                                     : nullptr;
    int x = 0;
    for (; x + 8 <= width; x += 8) {
      if (ahead) {
        for (int b = 0; b < 8 * kSize; b += 64)
          _mm_prefetch(reinterpret_cast<const char*>(ahead + x * kSize + b), _MM_HINT_T0);
      }
      Fetch8(base, NearestOf(Place8<false>(row, x), width, height, rowbytes, kSize), dst + x);
    }
    if (x < width) {
      Pixel tail[8];
      Fetch8(base, NearestOf(Place8<false>(row, x), width, height, rowbytes, kSize), tail);
      std::memcpy(dst + x, tail, static_cast<size_t>(width - x) * sizeof(Pixel));
    }
  }
}

}  // namespace

void FusedBaseline::Frame(unsigned threads) {
  cv::setNumThreads(static_cast<int>(threads ? threads : std::thread::hardware_concurrency()));
  table_.Build(profile_);
  const PF_EffectWorld& in = *input_.get();
  const PF_EffectWorld& out = *output_.get();
  const float cx = static_cast<float>(cx_), cy = static_cast<float>(cy_);
  const RadialTable& table = table_;
  cv::parallel_for_(cv::Range(0, in.height), [&](const cv::Range& rows) {
    hostsim::WithPixelType(input_.depth(), [&](auto pixel) {
      DraftRows<decltype(pixel)>(in, out, table, cx, cy, rows.start, rows.end);
    });
  });
}

}  // namespace undulor_bench

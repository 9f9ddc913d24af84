#include "bench/box_baseline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <opencv2/core.hpp>
#include <thread>

#include "bench/baseline_lanes.h"
#include "hostsim/pixel_traits.h"

namespace undulor_bench {

namespace {

// The window: 4 columns and 3 rows, from the pixel the box's top-left corner lies in.
constexpr int kWindowColumns = 4, kWindowRows = 3;
// Columns of corners each task of the table's second pass adds down.
constexpr int kTableStrip = 64;

// The premultiplied input by row: rows[j] is row j's (width + kWindowColumns) pixels of
// four floats, (alpha, colour x alpha), the room right of the input zero, for each row a
// frame's boxes reach; the kWindowRows rows past the input are zero.
using Rows = const float* const*;

inline const float* At(Rows rows, int i, int j) { return rows[j] + static_cast<size_t>(i) * 4; }

struct Table {
  const double* f;
  int width, height;  // of the input
};

// The box [x0, x1) x [y0, y1), pixel-edge coordinates inside the input.
struct Box {
  float x0, x1, y0, y1;
};

// The window's sum for one pixel: the premultiplied pixels from (i0, j0), 4 columns and
// 3 rows weighted by their covers along (wx, eight pixels' apart) and down (wy).
inline __m128 WindowSum(Rows rows, int i0, int j0, const float* wx, const float* wy) {
  const __m256 w01 = _mm256_set_m128(_mm_broadcast_ss(wx + 8), _mm_broadcast_ss(wx));
  const __m256 w23 = _mm256_set_m128(_mm_broadcast_ss(wx + 24), _mm_broadcast_ss(wx + 16));
  __m256 acc = _mm256_setzero_ps();
  for (int j = 0; j < kWindowRows; ++j) {
    const float* p = At(rows, i0, j0 + j);
    const __m256 along =
        _mm256_fmadd_ps(_mm256_loadu_ps(p), w01, _mm256_mul_ps(_mm256_loadu_ps(p + 8), w23));
    acc = _mm256_fmadd_ps(along, _mm256_broadcast_ss(wy + 8 * j), acc);
  }
  return _mm_add_ps(_mm256_castps256_ps128(acc), _mm256_extractf128_ps(acc, 1));
}

// The part of pixel first + k that [a, b) covers, eight boxes at once.
inline __m256 Covers8(__m256 a, __m256 b, __m256 first, float k) {
  const __m256 left = _mm256_add_ps(first, _mm256_set1_ps(k));
  const __m256 c = _mm256_sub_ps(_mm256_min_ps(b, _mm256_add_ps(left, _mm256_set1_ps(1.0f))),
                                 _mm256_max_ps(a, left));
  return _mm256_max_ps(c, _mm256_setzero_ps());
}

// The table's integral over [0, x] x [0, y]: bilinear between corners, exact for the
// pixels' constant values.
inline __m256d IntegralAt(const Table& t, float xf, float yf) {
  const double x = xf, y = yf;
  const int i = std::min(static_cast<int>(x), t.width - 1);
  const int j = std::min(static_cast<int>(y), t.height - 1);
  const double u = x - i, v = y - j;
  const size_t stride = static_cast<size_t>(t.width + 1) * 4;
  const double* p0 = t.f + static_cast<size_t>(j) * stride + static_cast<size_t>(i) * 4;
  const double* p1 = p0 + stride;
  __m256d s = _mm256_mul_pd(_mm256_loadu_pd(p0), _mm256_set1_pd((1 - u) * (1 - v)));
  s = _mm256_fmadd_pd(_mm256_loadu_pd(p0 + 4), _mm256_set1_pd(u * (1 - v)), s);
  s = _mm256_fmadd_pd(_mm256_loadu_pd(p1), _mm256_set1_pd((1 - u) * v), s);
  return _mm256_fmadd_pd(_mm256_loadu_pd(p1 + 4), _mm256_set1_pd(u * v), s);
}

inline __m128 TableSum(const Table& t, const Box& b) {
  const __m256d s =
      _mm256_add_pd(_mm256_sub_pd(IntegralAt(t, b.x1, b.y1), IntegralAt(t, b.x0, b.y1)),
                    _mm256_sub_pd(IntegralAt(t, b.x0, b.y0), IntegralAt(t, b.x1, b.y0)));
  return _mm256_cvtpd_ps(s);
}

// A box too large for the window in a frame without a table: pixel by pixel.
inline __m128 DirectSum(Rows rows, const Box& b) {
  const int i1 = static_cast<int>(std::ceil(b.x1)), j1 = static_cast<int>(std::ceil(b.y1));
  __m128 sum = _mm_setzero_ps();
  for (int j = static_cast<int>(b.y0); j < j1; ++j) {
    const float wy = std::min(b.y1, j + 1.0f) - std::max(b.y0, static_cast<float>(j));
    for (int i = static_cast<int>(b.x0); i < i1; ++i) {
      const float w = wy * (std::min(b.x1, i + 1.0f) - std::max(b.x0, static_cast<float>(i)));
      sum = _mm_fmadd_ps(_mm_loadu_ps(At(rows, i, j)), _mm_set1_ps(w), sum);
    }
  }
  return sum;
}

// Eight resolved pixels, channel by channel: alpha in unit scale, colour in the
// channel's.
struct Resolved8 {
  __m256 alpha, red, green, blue;
};

template <class Pixel>
inline void Store8(const Resolved8& r, Pixel* out);

inline __m256i Channel8(__m256 v, float max) {
  return _mm256_cvtps_epi32(
      _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(max)));
}

template <>
inline void Store8<PF_Pixel8>(const Resolved8& r, PF_Pixel8* out) {
  const __m256i a = Channel8(_mm256_mul_ps(r.alpha, _mm256_set1_ps(255.0f)), 255.0f);
  const __m256i p =
      _mm256_or_si256(_mm256_or_si256(a, _mm256_slli_epi32(Channel8(r.red, 255.0f), 8)),
                      _mm256_or_si256(_mm256_slli_epi32(Channel8(r.green, 255.0f), 16),
                                      _mm256_slli_epi32(Channel8(r.blue, 255.0f), 24)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), p);
}

template <>
inline void Store8<PF_Pixel16>(const Resolved8& r, PF_Pixel16* out) {
  const __m256i a = Channel8(_mm256_mul_ps(r.alpha, _mm256_set1_ps(32768.0f)), 32768.0f);
  const __m256i lo = _mm256_or_si256(a, _mm256_slli_epi32(Channel8(r.red, 32768.0f), 16));
  const __m256i hi = _mm256_or_si256(Channel8(r.green, 32768.0f),
                                     _mm256_slli_epi32(Channel8(r.blue, 32768.0f), 16));
  const __m256i p0145 = _mm256_unpacklo_epi32(lo, hi), p2367 = _mm256_unpackhi_epi32(lo, hi);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                      _mm256_permute2x128_si256(p0145, p2367, 0x20));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4),
                      _mm256_permute2x128_si256(p0145, p2367, 0x31));
}

template <>
inline void Store8<PF_PixelFloat>(const Resolved8& r, PF_PixelFloat* out) {
  const __m256 u0 = _mm256_unpacklo_ps(r.alpha, r.red), u1 = _mm256_unpackhi_ps(r.alpha, r.red);
  const __m256 u2 = _mm256_unpacklo_ps(r.green, r.blue), u3 = _mm256_unpackhi_ps(r.green, r.blue);
  const __m256 p0 = _mm256_shuffle_ps(u0, u2, 0x44), p1 = _mm256_shuffle_ps(u0, u2, 0xEE);
  const __m256 p2 = _mm256_shuffle_ps(u1, u3, 0x44), p3 = _mm256_shuffle_ps(u1, u3, 0xEE);
  float* o = &out[0].alpha;
  _mm256_storeu_ps(o, _mm256_permute2f128_ps(p0, p1, 0x20));
  _mm256_storeu_ps(o + 8, _mm256_permute2f128_ps(p2, p3, 0x20));
  _mm256_storeu_ps(o + 16, _mm256_permute2f128_ps(p0, p1, 0x31));
  _mm256_storeu_ps(o + 24, _mm256_permute2f128_ps(p2, p3, 0x31));
}

// Output row y.
template <class Pixel>
void BoxRow(const PF_EffectWorld& out, Rows rows, const Table* table, const RadialTable& radial,
            float cx, float cy, int y) {
  const int width = out.width, height = out.height;
  const float fw = static_cast<float>(width), fh = static_cast<float>(height);
  const __m256 half = _mm256_set1_ps(0.5f), zero = _mm256_setzero_ps();
  {
    const RowLanes row(radial, cx, cy, y);
    Pixel* dst = reinterpret_cast<Pixel*>(static_cast<unsigned char*>(out.data) +
                                          static_cast<ptrdiff_t>(y) * out.rowbytes);
    for (int x = 0; x < width; x += 8) {
      const Lanes8 l = Place8<true>(row, x);
      // The box around the source point, pixel-edge coordinates (pixel i covers [i, i + 1)).
      const __m256 bx = _mm256_add_ps(l.sx, half), by = _mm256_add_ps(l.sy, half);
      const __m256 x0 =
          _mm256_min_ps(_mm256_max_ps(_mm256_sub_ps(bx, l.rx), zero), _mm256_set1_ps(fw));
      const __m256 x1 =
          _mm256_min_ps(_mm256_max_ps(_mm256_add_ps(bx, l.rx), zero), _mm256_set1_ps(fw));
      const __m256 y0 =
          _mm256_min_ps(_mm256_max_ps(_mm256_sub_ps(by, l.ry), zero), _mm256_set1_ps(fh));
      const __m256 y1 =
          _mm256_min_ps(_mm256_max_ps(_mm256_add_ps(by, l.ry), zero), _mm256_set1_ps(fh));
      // The window from the pixel of the box's top-left corner, its covers, and which
      // boxes it holds.
      const __m256 first_x = _mm256_floor_ps(x0), first_y = _mm256_floor_ps(y0);
      alignas(32) float wx[4][8], wy[kWindowRows][8], edges[4][8];
      alignas(32) int column[8], line[8];
      for (int k = 0; k < 4; ++k)
        _mm256_store_ps(wx[k], Covers8(x0, x1, first_x, static_cast<float>(k)));
      for (int j = 0; j < kWindowRows; ++j)
        _mm256_store_ps(wy[j], Covers8(y0, y1, first_y, static_cast<float>(j)));
      const __m256 fits = _mm256_and_ps(
          _mm256_cmp_ps(x1, _mm256_add_ps(first_x, _mm256_set1_ps(kWindowColumns)), _CMP_LE_OQ),
          _mm256_cmp_ps(y1, _mm256_add_ps(first_y, _mm256_set1_ps(kWindowRows)), _CMP_LE_OQ));
      const __m256 some =
          _mm256_and_ps(_mm256_cmp_ps(x1, x0, _CMP_GT_OQ), _mm256_cmp_ps(y1, y0, _CMP_GT_OQ));
      const int in_window = _mm256_movemask_ps(_mm256_and_ps(fits, some));
      const int empty = ~_mm256_movemask_ps(some);
      _mm256_store_si256(reinterpret_cast<__m256i*>(column), _mm256_cvttps_epi32(first_x));
      _mm256_store_si256(reinterpret_cast<__m256i*>(line), _mm256_cvttps_epi32(first_y));
      if (in_window != 0xFF) {
        _mm256_store_ps(edges[0], x0);
        _mm256_store_ps(edges[1], x1);
        _mm256_store_ps(edges[2], y0);
        _mm256_store_ps(edges[3], y1);
      }
      __m128 s[8];
      for (int k = 0; k < 8; ++k) {
        if (in_window >> k & 1) {
          s[k] = WindowSum(rows, column[k], line[k], &wx[0][k], &wy[0][k]);
        } else if (empty >> k & 1) {
          s[k] = _mm_setzero_ps();
        } else {
          const Box b{edges[0][k], edges[1][k], edges[2][k], edges[3][k]};
          s[k] = table ? TableSum(*table, b) : DirectSum(rows, b);
        }
      }
      // The sums channel by channel.
      const __m256 t0 = _mm256_set_m128(s[4], s[0]), t1 = _mm256_set_m128(s[5], s[1]);
      const __m256 t2 = _mm256_set_m128(s[6], s[2]), t3 = _mm256_set_m128(s[7], s[3]);
      const __m256 u0 = _mm256_unpacklo_ps(t0, t1), u1 = _mm256_unpackhi_ps(t0, t1);
      const __m256 u2 = _mm256_unpacklo_ps(t2, t3), u3 = _mm256_unpackhi_ps(t2, t3);
      const __m256 sa = _mm256_shuffle_ps(u0, u2, 0x44);
      const __m256 area = _mm256_mul_ps(_mm256_set1_ps(4.0f), _mm256_mul_ps(l.rx, l.ry));
      Resolved8 r;
      r.alpha = _mm256_min_ps(_mm256_max_ps(_mm256_div_ps(sa, area), zero), _mm256_set1_ps(1.0f));
      const __m256 seen = _mm256_cmp_ps(sa, _mm256_set1_ps(1e-12f), _CMP_GT_OQ);
      const __m256 inv = _mm256_and_ps(_mm256_div_ps(_mm256_set1_ps(1.0f), sa), seen);
      r.red = _mm256_mul_ps(_mm256_shuffle_ps(u0, u2, 0xEE), inv);
      r.green = _mm256_mul_ps(_mm256_shuffle_ps(u1, u3, 0x44), inv);
      r.blue = _mm256_mul_ps(_mm256_shuffle_ps(u1, u3, 0xEE), inv);
      if (x + 8 <= width) {
        Store8(r, dst + x);
      } else {
        Pixel tail[8];
        Store8(r, tail);
        std::memcpy(dst + x, tail, static_cast<size_t>(width - x) * sizeof(Pixel));
      }
    }
  }
}

// Input row y premultiplied into `out`, the room right of it zero.
template <class Pixel>
void PremultiplyRow(const PF_EffectWorld& in, int y, float* out) {
  const float inv_max = 1.0f / hostsim::PixelTraits<Pixel>::kMax;
  {
    const Pixel* src = reinterpret_cast<const Pixel*>(static_cast<const unsigned char*>(in.data) +
                                                      static_cast<ptrdiff_t>(y) * in.rowbytes);
    std::memset(out + static_cast<size_t>(in.width) * 4, 0, sizeof(float) * 4 * kWindowColumns);
    for (int x = 0; x < in.width; ++x, out += 4) {
      const float a = static_cast<float>(src[x].alpha) * inv_max;
      const __m128 c =
          _mm_setr_ps(1.0f, static_cast<float>(src[x].red), static_cast<float>(src[x].green),
                      static_cast<float>(src[x].blue));
      // A transparent pixel counts for nothing, whatever its colour holds.
      _mm_storeu_ps(out, a != 0.0f ? _mm_mul_ps(_mm_set1_ps(a), c) : _mm_setzero_ps());
    }
  }
}

// The premultiplied rows one task's band reaches, kept in a ring of rows as the band goes
// down: each input row is premultiplied once a task, into memory the task reuses.
struct Ring {
  std::vector<float> slots;
  std::vector<const float*> rows;  // by input row
};

}  // namespace

BoxBaseline::BoxBaseline(const hostsim::World& input, const PulseProfile& profile, double cx,
                         double cy)
    : Baseline(input, profile, cx, cy),
      zero_row_(static_cast<size_t>(input.width() + kWindowColumns) * 4, 0.0f) {}

void BoxBaseline::Frame(unsigned threads) {
  const int thread_count =
      static_cast<int>(threads ? threads : std::thread::hardware_concurrency());
  cv::setNumThreads(thread_count);
  const PF_EffectWorld& in = *input_.get();
  const PF_EffectWorld& out = *output_.get();
  const int width = in.width, height = in.height;
  const size_t stride = static_cast<size_t>(width + kWindowColumns) * 4;
  const hostsim::Depth depth = input_.depth();
  const float cx = static_cast<float>(cx_), cy = static_cast<float>(cy_);

  table_.Build(profile_);
  const RadialTable& radial = table_;
  // No box is wider than twice the largest step of the table and a pixel: every box fits
  // the window when that is at most 2 (two pixels across and down).
  const float largest_radius = std::min(table_.MaxStep(), 64.0f) + 0.5f;
  used_table_ = largest_radius > 1.0f;

  if (!used_table_) {
    // The rows of input a row of output reaches: its own, give or take the largest
    // displacement and box, and the window's rows below.
    const int reach = static_cast<int>(std::ceil(table_.MaxAbs() + largest_radius)) + 1;
    const int ring_rows = 2 * reach + kWindowRows + 1;
    const float* zero = zero_row_.data();
    // A few bands a thread, so that a thread slowed by another process does not hold the
    // others up; each band fills its ring once.
    cv::parallel_for_(
        cv::Range(0, height),
        [&](const cv::Range& band) {
          thread_local Ring ring;
          ring.slots.resize(static_cast<size_t>(ring_rows) * stride);
          ring.rows.assign(static_cast<size_t>(height + kWindowRows), zero);
          int next = std::max(0, band.start - reach);
          hostsim::WithPixelType(depth, [&](auto pixel) {
            using Pixel = decltype(pixel);
            for (int y = band.start; y < band.end; ++y) {
              for (const int need = std::min(height, y + reach + kWindowRows); next < need;
                   ++next) {
                float* slot = ring.slots.data() + static_cast<size_t>(next % ring_rows) * stride;
                PremultiplyRow<Pixel>(in, next, slot);
                ring.rows[static_cast<size_t>(next)] = slot;
              }
              BoxRow<Pixel>(out, ring.rows.data(), nullptr, radial, cx, cy, y);
            }
          });
        },
        thread_count * 4);
    return;
  }

  // Boxes too large for the window: the whole input premultiplied, and its summed-area
  // table.
  const size_t corners = static_cast<size_t>(width + 1) * static_cast<size_t>(height + 1) * 4;
  premultiplied_.resize(stride * static_cast<size_t>(height));
  if (sums_.size() != corners) sums_.assign(corners, 0.0);
  rows_.assign(static_cast<size_t>(height + kWindowRows), zero_row_.data());
  for (int y = 0; y < height; ++y)
    rows_[static_cast<size_t>(y)] = premultiplied_.data() + static_cast<size_t>(y) * stride;
  double* f = sums_.data();
  const size_t t_stride = static_cast<size_t>(width + 1) * 4;
  // Each row premultiplied and summed along, then the sums added down each strip of
  // columns.
  cv::parallel_for_(cv::Range(0, height), [&](const cv::Range& rows) {
    hostsim::WithPixelType(depth, [&](auto pixel) {
      for (int y = rows.start; y < rows.end; ++y) {
        float* src = premultiplied_.data() + static_cast<size_t>(y) * stride;
        PremultiplyRow<decltype(pixel)>(in, y, src);
        double* row = f + static_cast<size_t>(y + 1) * t_stride;
        __m256d run = _mm256_setzero_pd();
        for (int x = 0; x < width; ++x) {
          run = _mm256_add_pd(run, _mm256_cvtps_pd(_mm_loadu_ps(src + 4 * x)));
          _mm256_storeu_pd(row + 4 * (x + 1), run);
        }
      }
    });
  });
  const int strips = (width + 1 + kTableStrip - 1) / kTableStrip;
  cv::parallel_for_(cv::Range(0, strips), [&](const cv::Range& range) {
    for (int s = range.start; s < range.end; ++s) {
      const int c0 = s * kTableStrip, c1 = std::min(c0 + kTableStrip, width + 1);
      for (int y = 2; y <= height; ++y) {
        double* row = f + static_cast<size_t>(y) * t_stride;
        const double* above = row - t_stride;
        for (int c = c0; c < c1; ++c) {
          _mm256_storeu_pd(row + 4 * c, _mm256_add_pd(_mm256_loadu_pd(row + 4 * c),
                                                      _mm256_loadu_pd(above + 4 * c)));
        }
      }
    }
  });
  const Table table{f, width, height};
  cv::parallel_for_(cv::Range(0, height), [&](const cv::Range& rows) {
    hostsim::WithPixelType(depth, [&](auto pixel) {
      for (int y = rows.start; y < rows.end; ++y)
        BoxRow<decltype(pixel)>(out, rows_.data(), &table, radial, cx, cy, y);
    });
  });
}

}  // namespace undulor_bench

#include "hostsim/area_sums.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include "hostsim/pixel_traits.h"

namespace hostsim {

namespace {

// A pixel as the sums count it, the four channels in two registers: lo = (unit alpha,
// alpha x red), hi = (alpha x green, alpha x blue), colour in the channel's own scale.
// A transparent pixel counts for nothing, whatever its colour holds.
struct Premultiplied {
  __m128d lo, hi;
};

template <class Pixel>
__m128d Channels01(const Pixel& p, __m128d& hi);

// The channels (alpha, red) and (green, blue) as doubles.
template <>
inline __m128d Channels01(const PF_Pixel8& p, __m128d& hi) {
  int bytes;
  static_assert(sizeof bytes == sizeof p);
  std::memcpy(&bytes, &p, sizeof p);
  const __m128i zero = _mm_setzero_si128();
  const __m128i v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero);
  hi = _mm_cvtepi32_pd(_mm_shuffle_epi32(v, _MM_SHUFFLE(3, 2, 3, 2)));
  return _mm_cvtepi32_pd(v);
}

template <>
inline __m128d Channels01(const PF_Pixel16& p, __m128d& hi) {
  const __m128i v = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&p)),
                                       _mm_setzero_si128());
  hi = _mm_cvtepi32_pd(_mm_shuffle_epi32(v, _MM_SHUFFLE(3, 2, 3, 2)));
  return _mm_cvtepi32_pd(v);
}

template <>
inline __m128d Channels01(const PF_PixelFloat& p, __m128d& hi) {
  const __m128 v = _mm_loadu_ps(&p.alpha);
  hi = _mm_cvtps_pd(_mm_movehl_ps(v, v));
  return _mm_cvtps_pd(v);
}

template <class Pixel>
inline Premultiplied Load(const Pixel& p) {
  constexpr double inv_max = 1.0 / PixelTraits<Pixel>::kMax;
  __m128d hi;
  const __m128d lo = Channels01(p, hi);
  const __m128d a = _mm_mul_pd(_mm_unpacklo_pd(lo, lo), _mm_set1_pd(inv_max));
  // NaN alpha compares unequal to 0 and is kept.
  const __m128d seen = _mm_cmpneq_pd(a, _mm_setzero_pd());
  return {_mm_and_pd(_mm_mul_pd(a, _mm_move_sd(lo, _mm_set_sd(1.0))), seen),
          _mm_and_pd(_mm_mul_pd(a, hi), seen)};
}

template <class Pixel>
const Pixel* Row(const PF_EffectWorld& w, A_long y) {
  return reinterpret_cast<const Pixel*>(static_cast<const unsigned char*>(w.data) +
                                        static_cast<ptrdiff_t>(y) * w.rowbytes);
}

// The part of pixel i that [a, b) covers.
inline double Cover(double a, double b, A_long i) {
  return std::min(b, i + 1.0) - std::max(a, static_cast<double>(i));
}

// Beyond this magnitude a pixel would cost the smaller ones beside it in a table their
// precision; it is summed only by the boxes that hold it.
constexpr double kTableLimit = 1048576.0;

inline bool Tabled(const Premultiplied& p) {
  const __m128d sign = _mm_set1_pd(-0.0);
  const __m128d limit = _mm_set1_pd(kTableLimit);
  // False for NaN.
  const __m128d ok = _mm_and_pd(_mm_cmple_pd(_mm_andnot_pd(sign, p.lo), limit),
                                _mm_cmple_pd(_mm_andnot_pd(sign, p.hi), limit));
  return _mm_movemask_pd(ok) == 3;
}

// Bilinear between the corners of a tile's table: the integral of its pixels over
// [0, x] x [0, y], exact for whole pixels.
inline void Integral(const double* f, A_long tw, A_long th, double x, double y, __m128d& lo,
                     __m128d& hi) {
  A_long i = static_cast<A_long>(x);
  A_long j = static_cast<A_long>(y);
  if (i >= tw) i = tw - 1;
  if (j >= th) j = th - 1;
  const double u = x - i, v = y - j;
  constexpr size_t kStride = (kAreaTile + 1) * 4;
  const double* p00 = f + static_cast<size_t>(j) * kStride + static_cast<size_t>(i) * 4;
  const double* p01 = p00 + kStride;
  const __m128d w00 = _mm_set1_pd((1 - u) * (1 - v)), w10 = _mm_set1_pd(u * (1 - v));
  const __m128d w01 = _mm_set1_pd((1 - u) * v), w11 = _mm_set1_pd(u * v);
  const auto at = [](const double* p, __m128d w) { return _mm_mul_pd(_mm_loadu_pd(p), w); };
  lo = _mm_add_pd(_mm_add_pd(at(p00, w00), at(p00 + 4, w10)), _mm_add_pd(at(p01, w01), at(p01 + 4, w11)));
  hi = _mm_add_pd(_mm_add_pd(at(p00 + 2, w00), at(p00 + 6, w10)),
                  _mm_add_pd(at(p01 + 2, w01), at(p01 + 6, w11)));
}

}  // namespace

template <class Pixel>
void SumPixels(const PF_EffectWorld& w, double x0, double x1, double y0, double y1, double out[4]) {
  const A_long i0 = static_cast<A_long>(x0), i1 = static_cast<A_long>(std::ceil(x1));
  const A_long j0 = static_cast<A_long>(y0), j1 = static_cast<A_long>(std::ceil(y1));
  __m128d lo = _mm_setzero_pd(), hi = _mm_setzero_pd();
  for (A_long j = j0; j < j1; ++j) {
    const Pixel* row = Row<Pixel>(w, j);
    __m128d row_lo = _mm_setzero_pd(), row_hi = _mm_setzero_pd();
    for (A_long i = i0; i < i1; ++i) {
      const Premultiplied p = Load(row[i]);
      const __m128d cover = _mm_set1_pd(Cover(x0, x1, i));
      row_lo = _mm_add_pd(row_lo, _mm_mul_pd(p.lo, cover));
      row_hi = _mm_add_pd(row_hi, _mm_mul_pd(p.hi, cover));
    }
    const __m128d cover = _mm_set1_pd(Cover(y0, y1, j));
    lo = _mm_add_pd(lo, _mm_mul_pd(row_lo, cover));
    hi = _mm_add_pd(hi, _mm_mul_pd(row_hi, cover));
  }
  _mm_storeu_pd(out, lo);
  _mm_storeu_pd(out + 2, hi);
}

AreaTiles::AreaTiles(A_long width, A_long height)
    : width_(width),
      height_(height),
      columns_((width + kAreaTile - 1) / kAreaTile),
      rows_((height + kAreaTile - 1) / kAreaTile),
      tiles_(new Tile[static_cast<size_t>(columns_) * static_cast<size_t>(rows_)]),
      // Left uninitialised: a tile's sums are written when it is built, by the thread
      // that builds it, and the pages of tiles never asked for are never touched.
      sums_(new double[static_cast<size_t>(columns_) * static_cast<size_t>(rows_) *
                       (kAreaTile + 1) * (kAreaTile + 1) * 4]) {}

template <class Pixel>
void AreaTiles::Build(const PF_EffectWorld& w, Tile& t, double* f, A_long tx, A_long ty) {
  const A_long ox = tx * kAreaTile, oy = ty * kAreaTile;
  const A_long tw = std::min(kAreaTile, width_ - ox), th = std::min(kAreaTile, height_ - oy);
  constexpr size_t kStride = (kAreaTile + 1) * 4;
  std::fill(f, f + (tw + 1) * 4, 0.0);
  A_long bad_left = tw, bad_top = th, bad_right = 0, bad_bottom = 0;
  for (A_long j = 0; j < th; ++j) {
    const Pixel* row = Row<Pixel>(w, oy + j) + ox;
    double* out = f + static_cast<size_t>(j + 1) * kStride;
    const double* above = out - kStride;
    out[0] = out[1] = out[2] = out[3] = 0.0;
    __m128d run_lo = _mm_setzero_pd(), run_hi = _mm_setzero_pd();
    for (A_long i = 0; i < tw; ++i) {
      const Premultiplied p = Load(row[i]);
      if (PixelTraits<Pixel>::kIsFloat && !Tabled(p)) {  // integers always are
        bad_left = std::min(bad_left, i);
        bad_right = std::max(bad_right, i + 1);
        bad_top = std::min(bad_top, j);
        bad_bottom = std::max(bad_bottom, j + 1);
      } else {
        run_lo = _mm_add_pd(run_lo, p.lo);
        run_hi = _mm_add_pd(run_hi, p.hi);
      }
      const size_t at = static_cast<size_t>(i + 1) * 4;
      _mm_storeu_pd(out + at, _mm_add_pd(run_lo, _mm_loadu_pd(above + at)));
      _mm_storeu_pd(out + at + 2, _mm_add_pd(run_hi, _mm_loadu_pd(above + at + 2)));
    }
  }
  if (bad_right == 0) bad_left = bad_top = 0;
  t.bad_left = bad_left;
  t.bad_top = bad_top;
  t.bad_right = bad_right;
  t.bad_bottom = bad_bottom;
}

template <class Pixel>
const double* AreaTiles::Ready(const PF_EffectWorld& w, uint64_t generation, A_long tx, A_long ty) {
  const size_t index = static_cast<size_t>(ty) * static_cast<size_t>(columns_) + static_cast<size_t>(tx);
  Tile& t = tiles_[index];
  double* f = &sums_[index * (kAreaTile + 1) * (kAreaTile + 1) * 4];
  if (t.ready.load(std::memory_order_acquire) == generation) return f;
  uint64_t claimed = t.claimed.load(std::memory_order_acquire);
  if (claimed != generation &&
      t.claimed.compare_exchange_strong(claimed, generation, std::memory_order_acq_rel)) {
    Build<Pixel>(w, t, f, tx, ty);
    t.ready.store(generation, std::memory_order_release);
    return f;
  }
  // Another thread is summing it: a tile takes microseconds.
  while (t.ready.load(std::memory_order_acquire) != generation) std::this_thread::yield();
  return f;
}

template <class Pixel>
void AreaTiles::Sum(const PF_EffectWorld& w, uint64_t generation, double x0, double x1, double y0,
                    double y1, double out[4]) {
  const A_long i0 = static_cast<A_long>(x0), i1 = static_cast<A_long>(std::ceil(x1));
  const A_long j0 = static_cast<A_long>(y0), j1 = static_cast<A_long>(std::ceil(y1));
  __m128d lo = _mm_setzero_pd(), hi = _mm_setzero_pd();
  for (A_long ty = j0 / kAreaTile; ty <= (j1 - 1) / kAreaTile; ++ty) {
    const A_long oy = ty * kAreaTile, th = std::min(kAreaTile, height_ - oy);
    const double ly0 = std::max(y0 - oy, 0.0), ly1 = std::min(y1 - oy, double(th));
    for (A_long tx = i0 / kAreaTile; tx <= (i1 - 1) / kAreaTile; ++tx) {
      const A_long ox = tx * kAreaTile, tw = std::min(kAreaTile, width_ - ox);
      const double lx0 = std::max(x0 - ox, 0.0), lx1 = std::min(x1 - ox, double(tw));
      const double* f = Ready<Pixel>(w, generation, tx, ty);
      const Tile& t = tiles_[static_cast<size_t>(ty) * static_cast<size_t>(columns_) + static_cast<size_t>(tx)];
      const bool holds_bad = t.bad_right > static_cast<A_long>(lx0) &&
                             t.bad_left < static_cast<A_long>(std::ceil(lx1)) &&
                             t.bad_bottom > static_cast<A_long>(ly0) &&
                             t.bad_top < static_cast<A_long>(std::ceil(ly1));
      __m128d part_lo, part_hi;
      if (holds_bad) {
        double part[4];
        SumPixels<Pixel>(w, lx0 + ox, lx1 + ox, ly0 + oy, ly1 + oy, part);
        part_lo = _mm_loadu_pd(part);
        part_hi = _mm_loadu_pd(part + 2);
      } else if (lx0 == 0.0 && ly0 == 0.0 && lx1 == tw && ly1 == th) {
        const double* total = f + static_cast<size_t>(th) * (kAreaTile + 1) * 4 + static_cast<size_t>(tw) * 4;
        part_lo = _mm_loadu_pd(total);
        part_hi = _mm_loadu_pd(total + 2);
      } else {
        __m128d a_lo, a_hi, b_lo, b_hi, c_lo, c_hi, d_lo, d_hi;
        Integral(f, tw, th, lx1, ly1, a_lo, a_hi);
        Integral(f, tw, th, lx0, ly1, b_lo, b_hi);
        Integral(f, tw, th, lx1, ly0, c_lo, c_hi);
        Integral(f, tw, th, lx0, ly0, d_lo, d_hi);
        part_lo = _mm_add_pd(_mm_sub_pd(_mm_sub_pd(a_lo, b_lo), c_lo), d_lo);
        part_hi = _mm_add_pd(_mm_sub_pd(_mm_sub_pd(a_hi, b_hi), c_hi), d_hi);
      }
      lo = _mm_add_pd(lo, part_lo);
      hi = _mm_add_pd(hi, part_hi);
    }
  }
  _mm_storeu_pd(out, lo);
  _mm_storeu_pd(out + 2, hi);
}

template <class Pixel>
void SumBox(const PF_EffectWorld& w, WorldInfo& info, double x0, double x1, double y0, double y1,
            double out[4]) {
  const long long columns = static_cast<long long>(std::ceil(x1)) - static_cast<long long>(x0);
  const long long rows = static_cast<long long>(std::ceil(y1)) - static_cast<long long>(y0);
  if (columns * rows <= kDirectBoxPixels) {
    SumPixels<Pixel>(w, x0, x1, y0, y1, out);
    return;
  }
  AreaTiles* tiles = info.area_tiles.load(std::memory_order_acquire);
  if (!tiles || tiles->width() != w.width || tiles->height() != w.height) {
    std::lock_guard<std::mutex> lock(info.cache_mutex);
    tiles = info.area_tiles.load(std::memory_order_acquire);
    if (!tiles || tiles->width() != w.width || tiles->height() != w.height) {
      info.area_tiles.store(nullptr, std::memory_order_release);
      info.area_tiles_owner.reset();  // the old tables go before the new ones are made
      info.area_tiles_owner = std::make_unique<AreaTiles>(w.width, w.height);
      tiles = info.area_tiles_owner.get();
      info.area_tiles.store(tiles, std::memory_order_release);
    }
  }
  tiles->Sum<Pixel>(w, info.generation.load(std::memory_order_acquire), x0, x1, y0, y1, out);
}

#define HOSTSIM_AREA_SUMS(Pixel)                                                             \
  template void SumPixels<Pixel>(const PF_EffectWorld&, double, double, double, double, double*); \
  template void SumBox<Pixel>(const PF_EffectWorld&, WorldInfo&, double, double, double, double, \
                              double*);
HOSTSIM_AREA_SUMS(PF_Pixel8)
HOSTSIM_AREA_SUMS(PF_Pixel16)
HOSTSIM_AREA_SUMS(PF_PixelFloat)
#undef HOSTSIM_AREA_SUMS

}  // namespace hostsim

#include "hostsim/area_sums.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>


namespace hostsim {

namespace {

using box_detail::Row;

// Beyond this magnitude a pixel would cost the smaller ones beside it in a table their
// precision; it is summed only by the boxes that hold it.
constexpr double kTableLimit = 1048576.0;

inline bool Tabled(const BoxSums& p) {
  const __m128d sign = _mm_set1_pd(-0.0);
  const __m128d limit = _mm_set1_pd(kTableLimit);
  // False for NaN.
  const __m128d ok = _mm_and_pd(_mm_cmple_pd(_mm_andnot_pd(sign, p.lo), limit),
                                _mm_cmple_pd(_mm_andnot_pd(sign, p.hi), limit));
  return _mm_movemask_pd(ok) == 3;
}

// Bilinear between the corners of a tile's table: the integral of its pixels over
// [0, x] x [0, y], exact for whole pixels.
inline BoxSums Integral(const double* f, A_long tw, A_long th, double x, double y) {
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
  return {_mm_add_pd(_mm_add_pd(at(p00, w00), at(p00 + 4, w10)), _mm_add_pd(at(p01, w01), at(p01 + 4, w11))),
          _mm_add_pd(_mm_add_pd(at(p00 + 2, w00), at(p00 + 6, w10)),
                     _mm_add_pd(at(p01 + 2, w01), at(p01 + 6, w11)))};
}

}  // namespace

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
      const BoxSums p = Premultiplied(row[i]);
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
BoxSums AreaTiles::Sum(const PF_EffectWorld& w, uint64_t generation, double x0, double x1,
                       double y0, double y1) {
  const A_long i0 = static_cast<A_long>(x0), i1 = CeilIndex(x1);
  const A_long j0 = static_cast<A_long>(y0), j1 = CeilIndex(y1);
  BoxSums sums = NoSums();
  for (A_long ty = j0 / kAreaTile; ty <= (j1 - 1) / kAreaTile; ++ty) {
    const A_long oy = ty * kAreaTile, th = std::min(kAreaTile, height_ - oy);
    const double ly0 = std::max(y0 - oy, 0.0), ly1 = std::min(y1 - oy, double(th));
    for (A_long tx = i0 / kAreaTile; tx <= (i1 - 1) / kAreaTile; ++tx) {
      const A_long ox = tx * kAreaTile, tw = std::min(kAreaTile, width_ - ox);
      const double lx0 = std::max(x0 - ox, 0.0), lx1 = std::min(x1 - ox, double(tw));
      const double* f = Ready<Pixel>(w, generation, tx, ty);
      const Tile& t = tiles_[static_cast<size_t>(ty) * static_cast<size_t>(columns_) + static_cast<size_t>(tx)];
      const bool holds_bad = t.bad_right > static_cast<A_long>(lx0) && t.bad_left < CeilIndex(lx1) &&
                             t.bad_bottom > static_cast<A_long>(ly0) && t.bad_top < CeilIndex(ly1);
      if (holds_bad) {
        sums = sums + SumPixels<Pixel>(w, lx0 + ox, lx1 + ox, ly0 + oy, ly1 + oy);
      } else if (lx0 == 0.0 && ly0 == 0.0 && lx1 == tw && ly1 == th) {
        const double* total = f + static_cast<size_t>(th) * (kAreaTile + 1) * 4 + static_cast<size_t>(tw) * 4;
        sums = sums + BoxSums{_mm_loadu_pd(total), _mm_loadu_pd(total + 2)};
      } else {
        // The integrals along the tile's top and left edges are 0: left out.
        BoxSums part = Integral(f, tw, th, lx1, ly1);
        if (lx0 > 0.0) part = part - Integral(f, tw, th, lx0, ly1);
        if (ly0 > 0.0) part = part - Integral(f, tw, th, lx1, ly0);
        if (lx0 > 0.0 && ly0 > 0.0) part = part + Integral(f, tw, th, lx0, ly0);
        sums = sums + part;
      }
    }
  }
  return sums;
}

template <class Pixel>
BoxSums SumLargeBox(const PF_EffectWorld& w, WorldInfo& info, double x0, double x1, double y0,
                    double y1) {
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
  return tiles->Sum<Pixel>(w, info.generation.load(std::memory_order_acquire), x0, x1, y0, y1);
}

template BoxSums SumLargeBox<PF_Pixel8>(const PF_EffectWorld&, WorldInfo&, double, double, double, double);
template BoxSums SumLargeBox<PF_Pixel16>(const PF_EffectWorld&, WorldInfo&, double, double, double, double);
template BoxSums SumLargeBox<PF_PixelFloat>(const PF_EffectWorld&, WorldInfo&, double, double, double,
                                            double);

}  // namespace hostsim

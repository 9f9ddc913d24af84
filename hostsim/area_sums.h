// The sums behind the area sampler: a box of a world, each pixel weighted by its
// coverage, as unit alpha and colour weighted by it. A small box is summed pixel by
// pixel; a larger one from summed-area tables of the world's tiles, each tile summed on
// the first box that needs it. Pixels that are not finite, or too large for a table to
// keep the small ones beside them, stay out of the tables: only the boxes that hold
// them are summed pixel by pixel, so such a pixel changes no other box.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "host/effect_types.h"
#include "hostsim/box_sums.h"
#include "hostsim/world.h"

namespace hostsim {

// Tiles are this many pixels square (those at the right and bottom edges smaller).
constexpr A_long kAreaTile = 64;

// The summed-area tables of one world's tiles, each built when a box first reaches it.
// A tile's corner (i, j) sums its pixels left of column i and above row j, from the
// tile's own corner: the sums are the same whichever box asks first, and small enough to
// keep the precision of the pixels.
class AreaTiles {
 public:
  AreaTiles(A_long width, A_long height);
  A_long width() const { return width_; }
  A_long height() const { return height_; }

  // The box [x0, x1) x [y0, y1), in pixel-edge coordinates inside the world (pixel i
  // covers [i, i + 1)), of the world's pixels at `generation`. Any thread.
  template <class Pixel>
  BoxSums Sum(const PF_EffectWorld& w, uint64_t generation, double x0, double x1, double y0,
              double y1);

 private:
  static constexpr uint64_t kNever = ~uint64_t{0};
  struct Tile {
    std::atomic<uint64_t> ready{kNever};    // the generation the sums are of
    std::atomic<uint64_t> claimed{kNever};  // the generation a thread sums, or summed
    // The pixels kept out of the sums, tile coordinates: [left, right) x [top, bottom),
    // empty when there are none. Written before `ready`.
    A_long bad_left = 0, bad_top = 0, bad_right = 0, bad_bottom = 0;
  };

  template <class Pixel>
  const double* Ready(const PF_EffectWorld& w, uint64_t generation, A_long tx, A_long ty);
  template <class Pixel>
  void Build(const PF_EffectWorld& w, Tile& t, double* sums, A_long tx, A_long ty);

  A_long width_, height_;
  A_long columns_, rows_;  // tiles across and down
  std::unique_ptr<Tile[]> tiles_;
  // (kAreaTile + 1)^2 corners of four doubles per tile, touched only when it is built.
  std::unique_ptr<double[]> sums_;
};

// The box summed from the tiles of `info`, made on first use: for boxes over more than
// kDirectBoxPixels pixels (SumPixels sums the others).
template <class Pixel>
BoxSums SumLargeBox(const PF_EffectWorld& w, WorldInfo& info, double x0, double x1, double y0,
                    double y1);

}  // namespace hostsim

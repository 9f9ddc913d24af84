// Area sampling by brute force, and the boxes the sampling tests ask for.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "hostsim/world.h"
#include "hostsim/world_ops.h"

namespace undulor_test {

using hostsim::World;

inline PF_Fixed Fix(double v) { return static_cast<PF_Fixed>(std::lround(v * 65536)); }

// A block for an area sample of `w` with these half-extents, its area as the effect
// computes it.
inline PF_SampPB AreaBlock(const World& w, double rx, double ry) {
  PF_SampPB pb{};
  pb.src = w.get();
  pb.x_radius = Fix(rx);
  pb.y_radius = Fix(ry);
  pb.area = static_cast<PF_Fixed>(((int64_t(pb.x_radius) * pb.y_radius) >> 16) * 4);
  return pb;
}

// The box average by brute force over pixels [x0, x1) x [y0, y1): each pixel weighted by
// its overlap with the box.
inline PF_PixelFloat BoxAverageOver(const World& w, double cx, double cy, double rx, double ry,
                                    double area, A_long x0, A_long y0, A_long x1, A_long y1) {
  double sums[4] = {0, 0, 0, 0};
  for (A_long y = y0; y < y1; ++y) {
    for (A_long x = x0; x < x1; ++x) {
      const double ox = std::max(0.0, std::min(cx + rx, x + 0.5) - std::max(cx - rx, x - 0.5));
      const double oy = std::max(0.0, std::min(cy + ry, y + 0.5) - std::max(cy - ry, y - 0.5));
      const PF_PixelFloat p = hostsim::ReadUnit(*w.get(), x, y);
      const double c = ox * oy * p.alpha;
      sums[0] += c;
      sums[1] += c * p.red;
      sums[2] += c * p.green;
      sums[3] += c * p.blue;
    }
  }
  if (sums[0] == 0) return {0, 0, 0, 0};
  return {float(sums[0] / area), float(sums[1] / sums[0]), float(sums[2] / sums[0]),
          float(sums[3] / sums[0])};
}

// The same over every pixel of the world.
inline PF_PixelFloat BoxAverage(const World& w, double cx, double cy, double rx, double ry,
                                double area) {
  return BoxAverageOver(w, cx, cy, rx, ry, area, 0, 0, w.width(), w.height());
}

// Boxes of every size the sampler sums in its own way: a pixel or two (summed pixel by
// pixel), a few pixels (one tile's table), and tens of pixels across several tiles.
constexpr double kRadii[] = {0.5, 0.93, 2.6, 7.1, 41.3};

// The brute-force box average over the pixels the box reaches.
inline PF_PixelFloat NearBoxAverage(const World& w, double cx, double cy, const PF_SampPB& pb) {
  const double rx = pb.x_radius / 65536.0, ry = pb.y_radius / 65536.0;
  const A_long x0 = std::max<A_long>(0, static_cast<A_long>(std::floor(cx - rx)));
  const A_long y0 = std::max<A_long>(0, static_cast<A_long>(std::floor(cy - ry)));
  const A_long x1 = std::min<A_long>(w.width(), static_cast<A_long>(std::ceil(cx + rx)) + 1);
  const A_long y1 = std::min<A_long>(w.height(), static_cast<A_long>(std::ceil(cy + ry)) + 1);
  return BoxAverageOver(w, cx, cy, rx, ry, pb.area / 65536.0, x0, y0, x1, y1);
}

// Whether the box at (cx, cy), centres of pixels at whole numbers, covers part of (x, y).
inline bool Holds(double cx, double cy, const PF_SampPB& pb, A_long x, A_long y) {
  const double rx = pb.x_radius / 65536.0, ry = pb.y_radius / 65536.0;
  return cx - rx < x + 0.5 && cx + rx > x - 0.5 && cy - ry < y + 0.5 && cy + ry > y - 0.5;
}

}  // namespace undulor_test

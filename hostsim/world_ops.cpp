#include "hostsim/world_ops.h"

#include <algorithm>
#include <cmath>

namespace hostsim {

namespace {

Depth DepthOfWorld(const PF_EffectWorld& world) {
  if (const WorldInfo* info = InfoOf(&world)) return info->depth;
  return (world.world_flags & PF_WorldFlag_DEEP) ? Depth::k16 : Depth::k8;
}

template <class Pixel>
const Pixel& PixelAt(const PF_EffectWorld& w, A_long x, A_long y) {
  return reinterpret_cast<const Pixel*>(static_cast<const unsigned char*>(w.data) +
                                        static_cast<ptrdiff_t>(y) * w.rowbytes)[x];
}

}  // namespace

PF_PixelFloat ReadUnit(const PF_EffectWorld& world, A_long x, A_long y) {
  return WithPixelType(DepthOfWorld(world), [&](auto pixel) {
    using Pixel = decltype(pixel);
    return ToUnit(PixelAt<Pixel>(world, x, y));
  });
}

void WriteUnit(const PF_EffectWorld& world, A_long x, A_long y, const PF_PixelFloat& value) {
  WithPixelType(DepthOfWorld(world), [&](auto pixel) {
    using Pixel = decltype(pixel);
    const_cast<Pixel&>(PixelAt<Pixel>(world, x, y)) = FromUnit<Pixel>(value);
  });
  MarkWorldChanged(&world);
}

void FillWorld(World& world, const std::function<PF_PixelFloat(A_long, A_long)>& f) {
  WithPixelType(world.depth(), [&](auto pixel) {
    using Pixel = decltype(pixel);
    for (A_long y = 0; y < world.height(); ++y) {
      Pixel* row = world.Row<Pixel>(y);
      for (A_long x = 0; x < world.width(); ++x) row[x] = FromUnit<Pixel>(f(x, y));
    }
  });
  world.MarkChanged();
}

WorldDiff CompareWorlds(const PF_EffectWorld& a, const PF_EffectWorld& b, const PF_LRect* region) {
  WorldDiff diff;
  PF_LRect r = {0, 0, a.width, a.height};
  if (region) {
    r = *region;
  } else if (a.width != b.width || a.height != b.height) {
    diff.same_size = false;
    return diff;
  }
  r.left = std::max<A_long>(r.left, 0);
  r.top = std::max<A_long>(r.top, 0);
  r.right = std::min({r.right, a.width, b.width});
  r.bottom = std::min({r.bottom, a.height, b.height});
  for (A_long y = r.top; y < r.bottom; ++y) {
    for (A_long x = r.left; x < r.right; ++x) {
      const PF_PixelFloat pa = ReadUnit(a, x, y);
      const PF_PixelFloat pb = ReadUnit(b, x, y);
      const double d = std::max({std::fabs(double(pa.alpha) - pb.alpha),
                                 std::fabs(double(pa.red) - pb.red),
                                 std::fabs(double(pa.green) - pb.green),
                                 std::fabs(double(pa.blue) - pb.blue)});
      if (d > 0) ++diff.differing;
      if (d > diff.max_abs || (std::isnan(d) && diff.x < 0)) {
        diff.max_abs = std::isnan(d) ? INFINITY : d;
        diff.x = x;
        diff.y = y;
      }
    }
  }
  return diff;
}

PF_PixelFloat Checker(A_long x, A_long y, A_long cell) {
  const bool on = ((x / cell) + (y / cell)) % 2 == 0;
  return on ? PF_PixelFloat{1.0f, 1.0f, 1.0f, 1.0f} : PF_PixelFloat{1.0f, 0.0f, 0.0f, 0.0f};
}

PF_PixelFloat Ramp(A_long x, A_long y, A_long width, A_long height) {
  const float fx = width > 1 ? float(x) / float(width - 1) : 0.0f;
  const float fy = height > 1 ? float(y) / float(height - 1) : 0.0f;
  return {1.0f, fx, fy, 0.5f * (fx + fy)};
}

uint64_t WorldFingerprint(const World& w) {
  uint64_t h = 1469598103934665603ull;
  const size_t row = static_cast<size_t>(w.width()) * PixelSize(w.depth());
  for (A_long y = 0; y < w.height(); ++y) {
    const auto* p = w.Row<unsigned char>(y);
    for (size_t i = 0; i < row; ++i) h = (h ^ p[i]) * 1099511628211ull;
  }
  return h;
}

}  // namespace hostsim

#include "tools/undulor_render/world_image.h"

#include <algorithm>

#include "hostsim/pixel_traits.h"

namespace undulor_render {

hostsim::World WorldFromImage(const OIIO::ImageBuf& rgba, hostsim::Depth depth) {
  const int w = rgba.spec().width, h = rgba.spec().height;
  hostsim::World world(depth, w, h);
  const float* src = static_cast<const float*>(rgba.localpixels());
  hostsim::WithPixelType(depth, [&](auto pixel) {
    using Pixel = decltype(pixel);
    for (int y = 0; y < h; ++y) {
      Pixel* row = world.Row<Pixel>(y);
      for (int x = 0; x < w; ++x) {
        const float* p = src + (size_t(y) * size_t(w) + size_t(x)) * 4;
        row[x] = hostsim::FromUnit<Pixel>({p[3], p[0], p[1], p[2]});
      }
    }
  });
  world.MarkChanged();
  return world;
}

void LayerRowFromWorld(const hostsim::World& world, int y, int width, float* rgba) {
  std::fill(rgba, rgba + size_t(width) * 4, 0.0f);
  const PF_EffectWorld& w = *world.get();
  const A_long wy = y - w.origin_y;
  if (wy < 0 || wy >= w.height) return;
  const A_long x0 = std::max<A_long>(0, w.origin_x), x1 = std::min<A_long>(width, w.origin_x + w.width);
  hostsim::WithPixelType(world.depth(), [&](auto pixel) {
    using Pixel = decltype(pixel);
    const Pixel* row = world.Row<Pixel>(wy);
    for (A_long x = x0; x < x1; ++x) {
      const PF_PixelFloat u = hostsim::ToUnit(row[x - w.origin_x]);
      float* q = rgba + size_t(x) * 4;
      q[0] = u.red;
      q[1] = u.green;
      q[2] = u.blue;
      q[3] = u.alpha;
    }
  });
}

}  // namespace undulor_render

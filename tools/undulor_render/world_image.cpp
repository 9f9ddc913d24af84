#include "tools/undulor_render/world_image.h"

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

OIIO::ImageBuf ImageFromWorld(const hostsim::World& world) {
  const int w = world.width(), h = world.height();
  OIIO::ImageBuf rgba(OIIO::ImageSpec(w, h, 4, OIIO::TypeDesc::FLOAT));
  float* dst = static_cast<float*>(rgba.localpixels());
  hostsim::WithPixelType(world.depth(), [&](auto pixel) {
    using Pixel = decltype(pixel);
    for (int y = 0; y < h; ++y) {
      const Pixel* row = world.Row<Pixel>(y);
      for (int x = 0; x < w; ++x) {
        const PF_PixelFloat u = hostsim::ToUnit(row[x]);
        float* q = dst + (size_t(y) * size_t(w) + size_t(x)) * 4;
        q[0] = u.red;
        q[1] = u.green;
        q[2] = u.blue;
        q[3] = u.alpha;
      }
    }
  });
  return rgba;
}

}  // namespace undulor_render

#include "tools/undulor_render/run/world_image.h"

#include <OpenImageIO/parallel.h>

#include <algorithm>

#include "hostsim/pixel_traits.h"

namespace undulor_render {

hostsim::World WorldFromImage(const OIIO::ImageBuf& rgba, hostsim::Depth depth) {
  hostsim::World world;
  LoadImageIntoWorld(rgba, depth, world);
  return world;
}

void LoadImageIntoWorld(const OIIO::ImageBuf& rgba, hostsim::Depth depth, hostsim::World& world,
                        int threads) {
  const int w = rgba.spec().width, h = rgba.spec().height;
  if (!world || world.depth() != depth || world.width() != w || world.height() != h ||
      world.get()->rowbytes != A_long(size_t(w) * hostsim::PixelSize(depth))) {
    world = hostsim::World(depth, w, h, 0, hostsim::World::Pixels::kUncleared);
  }
  const float* src = static_cast<const float*>(rgba.localpixels());
  hostsim::WithPixelType(depth, [&](auto pixel) {
    using Pixel = decltype(pixel);
    OIIO::parallel_for_range(
        int64_t(0), int64_t(h),
        [&](int64_t y0, int64_t y1) {
          for (int64_t y = y0; y < y1; ++y) {
            Pixel* row = world.Row<Pixel>(A_long(y));
            const float* p = src + size_t(y) * size_t(w) * 4;
            for (int x = 0; x < w; ++x, p += 4)
              row[x] = hostsim::FromUnit<Pixel>({p[3], p[0], p[1], p[2]});
          }
        },
        OIIO::paropt(threads));
  });
  world.MarkChanged();
}

void LayerRowFromWorld(const hostsim::World& world, int y, int width, float* rgba) {
  std::fill(rgba, rgba + size_t(width) * 4, 0.0f);
  const PF_EffectWorld& w = *world.get();
  const A_long wy = y - w.origin_y;
  if (wy < 0 || wy >= w.height) return;
  const A_long x0 = std::max<A_long>(0, w.origin_x),
               x1 = std::min<A_long>(width, w.origin_x + w.width);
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

void Rgba8RowFromWorld(const hostsim::World& world, int y, int width, int channels,
                       unsigned char* out) {
  std::fill(out, out + size_t(width) * size_t(channels), static_cast<unsigned char>(0));
  const PF_EffectWorld& w = *world.get();
  const A_long wy = y - w.origin_y;
  if (wy < 0 || wy >= w.height) return;
  const A_long x0 = std::max<A_long>(0, w.origin_x),
               x1 = std::min<A_long>(width, w.origin_x + w.width);
  const PF_Pixel8* row = world.Row<PF_Pixel8>(wy) - w.origin_x;
  for (A_long x = x0; x < x1; ++x) {
    unsigned char* q = out + size_t(x) * size_t(channels);
    q[0] = row[x].red;
    q[1] = row[x].green;
    q[2] = row[x].blue;
    if (channels == 4) q[3] = row[x].alpha;
  }
}

}  // namespace undulor_render

#include "frei0r/frame_pixels.h"

#include <algorithm>
#include <cstring>

namespace undulor_frei0r {

namespace {

size_t Pixels(A_long width, A_long height) { return size_t(width) * size_t(height); }

}  // namespace

void LoadFrame(const uint32_t* frame, hostsim::World& world) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(frame);
  for (A_long y = 0; y < world.height(); ++y) {
    PF_Pixel8* row = world.Row<PF_Pixel8>(y);
    const unsigned char* p = bytes + size_t(y) * size_t(world.width()) * 4;
    for (A_long x = 0; x < world.width(); ++x, p += 4) row[x] = {p[3], p[0], p[1], p[2]};
  }
  world.MarkChanged();
}

void StoreFrame(const hostsim::World& world, A_long width, A_long height, uint32_t* frame) {
  auto* bytes = reinterpret_cast<unsigned char*>(frame);
  std::memset(bytes, 0, Pixels(width, height) * 4);
  const PF_EffectWorld& w = *world.get();
  const A_long x0 = std::max<A_long>(0, w.origin_x);
  const A_long x1 = std::min<A_long>(width, w.origin_x + w.width);
  const A_long y0 = std::max<A_long>(0, w.origin_y);
  const A_long y1 = std::min<A_long>(height, w.origin_y + w.height);
  for (A_long y = y0; y < y1; ++y) {
    const PF_Pixel8* row = world.Row<PF_Pixel8>(y - w.origin_y) - w.origin_x;
    unsigned char* q = bytes + (size_t(y) * size_t(width) + size_t(x0)) * 4;
    for (A_long x = x0; x < x1; ++x, q += 4) {
      q[0] = row[x].red;
      q[1] = row[x].green;
      q[2] = row[x].blue;
      q[3] = row[x].alpha;
    }
  }
}

void PassThrough(const uint32_t* in, uint32_t* out, A_long width, A_long height) {
  if (in != out) std::memmove(out, in, Pixels(width, height) * 4);
}

}  // namespace undulor_frei0r

#include "hostsim/world.h"

#include <cstring>
#include <stdexcept>

#include "hostsim/area_sums.h"

namespace hostsim {

size_t PixelSize(Depth depth) {
  switch (depth) {
    case Depth::k8:
      return sizeof(PF_Pixel8);
    case Depth::k16:
      return sizeof(PF_Pixel16);
    case Depth::kFloat:
      return sizeof(PF_PixelFloat);
  }
  return 0;
}

int DepthBits(Depth depth) {
  switch (depth) {
    case Depth::k8:
      return 8;
    case Depth::k16:
      return 16;
    case Depth::kFloat:
      return 32;
  }
  return 0;
}

PF_PixelFormat PixelFormatOf(Depth depth) {
  switch (depth) {
    case Depth::k8:
      return PF_PixelFormat_ARGB32;
    case Depth::k16:
      return PF_PixelFormat_ARGB64;
    case Depth::kFloat:
      return PF_PixelFormat_ARGB128;
  }
  return PF_PixelFormat_INVALID;
}

WorldInfo::WorldInfo() = default;
WorldInfo::~WorldInfo() = default;

struct World::Impl {
  PF_EffectWorld world{};
  WorldInfo info;
  std::unique_ptr<unsigned char[]> pixels;
};

World::World(Depth depth, A_long width, A_long height, A_long row_padding, Pixels pixels)
    : impl_(std::make_unique<Impl>()) {
  if (width < 0 || height < 0 || row_padding < 0 || row_padding % 4 != 0) {
    throw std::invalid_argument("world size or row padding out of range");
  }
  const int64_t rowbytes = static_cast<int64_t>(width) * static_cast<int64_t>(PixelSize(depth)) +
                           row_padding;
  if (rowbytes > INT32_MAX) throw std::invalid_argument("world rows too long");
  const size_t bytes = static_cast<size_t>(rowbytes) * static_cast<size_t>(height);
  const size_t n = bytes > 0 ? bytes : 1;
  impl_->pixels.reset(pixels == Pixels::kZero ? new unsigned char[n]() : new unsigned char[n]);
  impl_->info.depth = depth;
  impl_->world.rowbytes = static_cast<A_long>(rowbytes);
  impl_->world.height = height;
  Describe(depth, width);
}

void World::Describe(Depth depth, A_long width) {
  PF_EffectWorld& w = impl_->world;
  const A_long rowbytes = w.rowbytes;
  const A_long height = w.height;
  w = PF_EffectWorld{};
  w.reserved0 = &impl_->info;
  w.world_flags = PF_WorldFlag_WRITEABLE | (depth == Depth::k16 ? PF_WorldFlag_DEEP : 0);
  w.rowbytes = rowbytes;
  w.data = impl_->pixels.get();
  w.width = width;
  w.height = height;
  w.extent_hint = {0, 0, width, height};
  w.pix_aspect_ratio = {1, 1};
}

void World::Remake(Depth depth, A_long width, A_long height, Pixels pixels) {
  const bool same = impl_ && impl_->info.depth == depth && impl_->world.width == width &&
                    impl_->world.height == height &&
                    static_cast<size_t>(impl_->world.rowbytes) == static_cast<size_t>(width) * PixelSize(depth);
  if (!same) {
    impl_.reset();  // the old pixels go before the new ones are made
    *this = World(depth, width, height, 0, pixels);
    return;
  }
  if (pixels == Pixels::kZero) {
    std::memset(impl_->pixels.get(), 0, static_cast<size_t>(impl_->world.rowbytes) * height);
  }
  Describe(depth, width);
  // As good as new to the host's caches: the tables of the old pixels are dropped.
  std::lock_guard<std::mutex> lock(impl_->info.cache_mutex);
  impl_->info.area_tiles.store(nullptr, std::memory_order_release);
  impl_->info.area_tiles_owner.reset();
  MarkChanged();
}

World::World() = default;
World::~World() = default;
World::World(World&&) noexcept = default;
World& World::operator=(World&&) noexcept = default;

PF_EffectWorld* World::get() const { return impl_ ? &impl_->world : nullptr; }

Depth World::depth() const { return impl_->info.depth; }

void World::SetOrigin(A_long x, A_long y) {
  impl_->world.origin_x = x;
  impl_->world.origin_y = y;
}

void World::MarkChanged() { MarkWorldChanged(get()); }

void MarkWorldChanged(const PF_EffectWorld* world) {
  if (WorldInfo* info = InfoOf(world)) info->generation.fetch_add(1, std::memory_order_release);
}

}  // namespace hostsim

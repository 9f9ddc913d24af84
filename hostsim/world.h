// Worlds the stand-in host owns and hands to the effect: pixels at one of three depths,
// rows that may be padded, an extent_hint and an origin.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "host/effect_types.h"

namespace hostsim {

enum class Depth { k8, k16, kFloat };

size_t PixelSize(Depth depth);
// 8, 16 or 32.
int DepthBits(Depth depth);
PF_PixelFormat PixelFormatOf(Depth depth);

class AreaTiles;  // the area sampler's summed-area tables of a world's tiles

// Host-private facts about a world, reached through PF_EffectWorld::reserved0.
struct WorldInfo {
  WorldInfo();
  ~WorldInfo();
  WorldInfo(const WorldInfo&) = delete;
  WorldInfo& operator=(const WorldInfo&) = delete;

  Depth depth = Depth::k8;
  // Bumped whenever the host writes the world, so cached tables know they are stale.
  std::atomic<uint64_t> generation{0};
  // The area sampler's tile tables, made when a box first needs them; each tile is
  // summed on the first box that reaches it, and again after a change. A world is never
  // written while it is being sampled, so a tile is only summed anew between iterations.
  std::mutex cache_mutex;
  std::atomic<AreaTiles*> area_tiles{nullptr};
  std::unique_ptr<AreaTiles> area_tiles_owner;
  // A world the host made for a frame without clearing it owes its clear until a host
  // service first touches it (see SettleClear). Read and written on the command's thread.
  bool clear_owed = false;
};

// The host's facts about a world it made; null for a world it did not make.
inline WorldInfo* InfoOf(const PF_EffectWorld* world) {
  return world ? static_cast<WorldInfo*>(world->reserved0) : nullptr;
}

class World {
 public:
  World();
  // Zero pixels, or pixels as the allocator leaves them, for the host, which clears a
  // large world itself in bands on its threads.
  enum class Pixels { kZero, kUncleared };
  // Rows are width * pixel size + row_padding bytes; the padding must keep channels
  // aligned (a multiple of 4 bytes).
  World(Depth depth, A_long width, A_long height, A_long row_padding = 0,
        Pixels pixels = Pixels::kZero);
  World(World&&) noexcept;
  World& operator=(World&&) noexcept;
  ~World();

  explicit operator bool() const { return impl_ != nullptr; }
  // Stable for the world's life, also across moves.
  PF_EffectWorld* get() const;
  PF_EffectWorld* operator->() const { return get(); }
  Depth depth() const;
  A_long width() const { return get()->width; }
  A_long height() const { return get()->height; }

  template <class Pixel>
  Pixel* Row(A_long y) const {
    return reinterpret_cast<Pixel*>(static_cast<unsigned char*>(get()->data) +
                                    static_cast<ptrdiff_t>(y) * get()->rowbytes);
  }
  template <class Pixel>
  Pixel& At(A_long x, A_long y) const {
    return Row<Pixel>(y)[x];
  }

  // What World(depth, width, height, 0, pixels) would make, in this world's memory when
  // it is the same size: the host recycles one frame's output for the next, as hosts
  // do, rather than map and fault in new memory every frame.
  void Remake(Depth depth, A_long width, A_long height, Pixels pixels = Pixels::kZero);

  void SetOrigin(A_long x, A_long y);
  // Call after writing pixels directly, so cached sampling tables are rebuilt.
  void MarkChanged();

 private:
  // Sets the host's record of the world (all but rowbytes, height and data's owner) as a
  // new world has it.
  void Describe(Depth depth, A_long width);

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Bumps the world's generation; a no-op for worlds the host did not make.
void MarkWorldChanged(const PF_EffectWorld* world);

}  // namespace hostsim

// Making, filling, reading and comparing worlds: for tests, tools and the host's own
// services.
#pragma once

#include <cstdint>
#include <functional>

#include "hostsim/pixel_traits.h"
#include "hostsim/world.h"

namespace hostsim {

// Pixel (x, y) in unit scale (1.0 = full), whatever the world's depth.
PF_PixelFloat ReadUnit(const PF_EffectWorld& world, A_long x, A_long y);
void WriteUnit(const PF_EffectWorld& world, A_long x, A_long y, const PF_PixelFloat& value);

// Sets every pixel to f(x, y), given in unit scale.
void FillWorld(World& world, const std::function<PF_PixelFloat(A_long, A_long)>& f);

struct WorldDiff {
  double max_abs = 0;  // largest channel difference, unit scale
  A_long x = -1, y = -1;  // where it is
  long long differing = 0;  // pixels with any difference
  bool same_size = true;
};

// Compares the two worlds channel by channel in unit scale, over `region` (whole
// worlds when null; the worlds must then be the same size).
WorldDiff CompareWorlds(const PF_EffectWorld& a, const PF_EffectWorld& b,
                        const PF_LRect* region = nullptr);

// FNV-1a over the pixels' bytes, row by row, leaving the row padding out: the same
// pixels give the same number on every platform.
uint64_t WorldFingerprint(const World& world);

// Small generated fixtures.
PF_PixelFloat Checker(A_long x, A_long y, A_long cell);
PF_PixelFloat Ramp(A_long x, A_long y, A_long width, A_long height);

}  // namespace hostsim

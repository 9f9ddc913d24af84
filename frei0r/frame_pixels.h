// frei0r's frames (RGBA8888: four bytes a pixel in memory order red, green, blue, alpha,
// straight colour, rows width x 4 bytes apart) and the host's 8-bit worlds, whose pixels
// are alpha, red, green, blue.
#pragma once

#include <cstdint>

#include "hostsim/world.h"

namespace undulor_frei0r {

// The frame into `world`, of the frame's size; marked changed for the host's samplers.
void LoadFrame(const uint32_t* frame, hostsim::World& world);

// A width x height frame from the world placed in it by its origin; transparent where
// the world has no pixel.
void StoreFrame(const hostsim::World& world, A_long width, A_long height, uint32_t* frame);

// The input as it came, into the output (which may be the same frame).
void PassThrough(const uint32_t* in, uint32_t* out, A_long width, A_long height);

}  // namespace undulor_frei0r

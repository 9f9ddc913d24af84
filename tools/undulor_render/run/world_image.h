// Between the tool's float RGBA images and the stand-in host's worlds at any depth.
#pragma once

#include <OpenImageIO/imagebuf.h>

#include "hostsim/world.h"

namespace undulor_render {

// A world of the image's size at `depth`, its pixels converted from unit scale.
hostsim::World WorldFromImage(const OIIO::ImageBuf& rgba, hostsim::Depth depth);

// The image's pixels into `world`, made anew only when it is not of the image's size and
// `depth`; the rows are converted on `threads` of the image library's (0: all of them, 1:
// the caller's alone). The world is marked changed, so that the host's tables of its old
// pixels are made again.
void LoadImageIntoWorld(const OIIO::ImageBuf& rgba, hostsim::Depth depth, hostsim::World& world,
                        int threads = 0);

// Row y of a width-wide layer the world is placed in by its origin, as float RGBA in unit
// scale; transparent where the world has no pixel.
void LayerRowFromWorld(const hostsim::World& world, int y, int width, float* rgba);

// Row y of the layer as 8-bit RGB (`channels` 3) or RGBA (4) with straight colour, from
// an 8-bit world: its bytes as they are, transparent where the world has no pixel.
void Rgba8RowFromWorld(const hostsim::World& world, int y, int width, int channels,
                       unsigned char* out);

}  // namespace undulor_render

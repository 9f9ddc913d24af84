// Between the tool's float RGBA images and the stand-in host's worlds at any depth.
#pragma once

#include <OpenImageIO/imagebuf.h>

#include "hostsim/world.h"

namespace undulor_render {

// A world of the image's size at `depth`, its pixels converted from unit scale.
hostsim::World WorldFromImage(const OIIO::ImageBuf& rgba, hostsim::Depth depth);

// Row y of a width-wide layer the world is placed in by its origin, as float RGBA in unit
// scale; transparent where the world has no pixel.
void LayerRowFromWorld(const hostsim::World& world, int y, int width, float* rgba);

}  // namespace undulor_render

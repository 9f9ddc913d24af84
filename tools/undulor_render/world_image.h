// Between the tool's float RGBA images and the stand-in host's worlds at any depth.
#pragma once

#include <OpenImageIO/imagebuf.h>

#include "hostsim/world.h"

namespace undulor_render {

// A world of the image's size at `depth`, its pixels converted from unit scale.
hostsim::World WorldFromImage(const OIIO::ImageBuf& rgba, hostsim::Depth depth);

// The world's pixels as a float RGBA image in unit scale.
OIIO::ImageBuf ImageFromWorld(const hostsim::World& world);

}  // namespace undulor_render

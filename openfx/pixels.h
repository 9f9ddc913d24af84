// Pixels between the OpenFX host's images (RGBA, y up, byte 0-255, short 0-65535 or
// float, straight or premultiplied) and the stand-in host's worlds (ARGB, y down, 8 bits,
// 16 bits 0-32768 or float, straight colour). Each integer conversion is to the nearest
// level.
#pragma once

#include "hostsim/workers.h"
#include "hostsim/world.h"
#include "openfx/image.h"

namespace undulor_ofx {

// The source's pixels into `world`, which stands for `layer` (pixel coordinates at the
// render scale; world row 0 is its top row) and holds zeros where the image has none. A
// premultiplied image is divided by its alpha.
void SourceIntoWorld(const ImageView& source, const OfxRectI& layer, hostsim::World& world,
                     hostsim::Workers& threads);

// The output image's pixels in `window` (clipped to its bounds) from the effect's output
// world, placed in `layer` by its origin: transparent where the world has no pixel, and
// multiplied by alpha when the output image is premultiplied.
void WorldIntoOutput(const hostsim::World& world, const OfxRectI& layer, const OfxRectI& window,
                     const ImageView& output, hostsim::Workers& threads);

// Zeros in `window` of the output image (clipped to its bounds): a transparent frame.
void ClearOutput(const OfxRectI& window, const ImageView& output);

}  // namespace undulor_ofx

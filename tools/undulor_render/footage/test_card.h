// The built-in test card for --demo: a grid over the whole frame, colour bars and a grey
// ramp across the middle, and a centre mark. Drawn in code, so the demo needs no file.
#pragma once

#include <OpenImageIO/imagebuf.h>

namespace undulor_render {

// Float RGBA, opaque, unit scale.
OIIO::ImageBuf MakeTestCard(int width, int height);

}  // namespace undulor_render

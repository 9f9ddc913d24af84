// A video's display matrix (how a phone records that it was held on its side) as the
// orientation a still's Exif tag would give, so that both are turned upright alike.
#pragma once

#include <cstdint>

namespace undulor_render {

// The orientation, 1 (upright) to 8 as Exif numbers them, that shows the pictures as the
// matrix does (FFmpeg's layout: a b u / c d v / x y w, 16.16 fixed point); 0 for a
// matrix that is not a quarter turn or a mirror.
int OrientationOfDisplayMatrix(const int32_t matrix[9]);

}  // namespace undulor_render

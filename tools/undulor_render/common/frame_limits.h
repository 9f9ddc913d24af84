// The one cap on a frame's size, however it is chosen: an input file, --demo, the
// contact sheet. The host's worlds of a frame at the cap take 4 GB in float.
#pragma once

#include <cstdint>
#include <string>

namespace undulor_render {

constexpr int64_t kMaxFramePixels = int64_t(1) << 28;

// Empty when a width x height image may be made, else why not, for a message.
inline std::string FrameSizeProblem(int64_t width, int64_t height) {
  if (width > 0 && height > 0 && width <= kMaxFramePixels / height) return "";
  return "larger than a frame may be (2^28 pixels, such as 16384x16384)";
}

}  // namespace undulor_render

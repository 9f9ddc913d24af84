// A file name with a frame field, as sequences are named: "plate.####.exr" (a run of n
// '#': the frame number zero-padded to n digits) or "plate.%04d.exr" (%0nd; %d unpadded).
#pragma once

#include <optional>
#include <string>

namespace undulor_render {

struct FrameField {
  std::string prefix, suffix;  // the name before and after the field
  int width = 0;               // digits the number is padded to

  std::string NameOf(long long frame) const;
  // The frame a name stands for: the one whose NameOf is `name`, so "plate.01001.exr"
  // is no frame of "plate.####.exr".
  std::optional<long long> FrameOf(const std::string& name) const;
};

// The name's one frame field. None when it has no field, or more than one (`several`
// set), which no sequence has.
std::optional<FrameField> FindFrameField(const std::string& name, bool* several = nullptr);

}  // namespace undulor_render

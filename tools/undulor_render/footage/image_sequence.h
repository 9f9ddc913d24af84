// Footage from numbered image files: "plate.####.exr" names plate.1001.exr ... with the
// frames found on disk.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/undulor_render/footage/footage.h"
#include "tools/undulor_render/footage/frame_field.h"

namespace undulor_render {

class ImageSequence : public Footage {
 public:
  // Finds the frames in the pattern's folder and reads the first one's header; the
  // footage spans the lowest to the highest number found. Throws a failure naming the
  // pattern when no file matches.
  ImageSequence(std::string pattern, FrameField field);

  // Throws a failure naming the frame's file when it is missing, or when its size
  // differs from the first frame's.
  InputImage ReadFrame(long long frame) override;
  void CheckFrames(long long first, long long last) const override;
  bool concurrent_reads() const override { return true; }

  // The numbers found, ascending.
  const std::vector<long long>& frames_on_disk() const { return frames_; }
  std::string PathOf(long long frame) const { return field_.NameOf(frame); }

 private:
  void CheckInRange(long long frame) const;

  std::string pattern_;
  FrameField field_;
  std::vector<long long> frames_;
};

}  // namespace undulor_render

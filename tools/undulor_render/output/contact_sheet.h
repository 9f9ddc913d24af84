// The rendered frames side by side in one grid image, in frame order, about as wide as
// a screen.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <OpenImageIO/imagebuf.h>

namespace undulor_render {

class ContactSheet {
 public:
  // `frames` cells of frame_width x frame_height, known before the first is added so
  // that each frame is kept only as its thumbnail.
  // Throws a failure when the sheet would be larger than a frame may be.
  ContactSheet(long long frames, int frame_width, int frame_height);

  int width() const;
  int height() const;

  // Cell `index` (0 = the first frame); from any thread.
  void Add(size_t index, const OIIO::ImageBuf& frame);
  // The grid on an opaque dark ground; each frame keeps its own alpha.
  OIIO::ImageBuf Compose() const;

 private:
  int columns_ = 1, rows_ = 1;
  int cell_width_ = 1, cell_height_ = 1;
  std::mutex mutex_;
  std::vector<OIIO::ImageBuf> thumbnails_;  // an empty one for a cell not yet added
};

}  // namespace undulor_render

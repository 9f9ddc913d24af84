#include "tools/undulor_render/contact_sheet.h"

#include <OpenImageIO/imagebufalgo.h>

#include <algorithm>
#include <cmath>

#include "tools/undulor_render/image_io.h"

namespace undulor_render {

namespace {

constexpr int kSheetWidth = 1920;
constexpr int kGap = 4;
constexpr float kGround[4] = {0.08f, 0.08f, 0.08f, 1.0f};

}  // namespace

ContactSheet::ContactSheet(long long frames, int frame_width, int frame_height) {
  frames = std::max(1LL, frames);
  columns_ = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(frames))));
  rows_ = static_cast<int>((frames + columns_ - 1) / columns_);
  const int room = (kSheetWidth - kGap * (columns_ + 1)) / columns_;
  cell_width_ = std::clamp(room, 1, frame_width);
  cell_height_ = std::max(
      1, static_cast<int>(std::lround(double(cell_width_) * frame_height / frame_width)));
}

void ContactSheet::Add(const OIIO::ImageBuf& frame) {
  const OIIO::ImageSpec& s = frame.spec();
  if (s.width == cell_width_ && s.height == cell_height_) {
    thumbnails_.push_back(frame.copy(OIIO::TypeDesc::FLOAT));
  } else {
    // An area average: fast, and enough for a thumbnail.
    thumbnails_.push_back(ResizeImage(frame, cell_width_, cell_height_, "box"));
  }
}

OIIO::ImageBuf ContactSheet::Compose() const {
  const int w = kGap + columns_ * (cell_width_ + kGap);
  const int h = kGap + rows_ * (cell_height_ + kGap);
  OIIO::ImageBuf sheet(OIIO::ImageSpec(w, h, 4, OIIO::TypeDesc::FLOAT));
  OIIO::ImageBufAlgo::fill(sheet, kGround);
  for (size_t i = 0; i < thumbnails_.size(); ++i) {
    const int col = static_cast<int>(i) % columns_;
    const int row = static_cast<int>(i) / columns_;
    OIIO::ImageBufAlgo::paste(sheet, kGap + col * (cell_width_ + kGap),
                              kGap + row * (cell_height_ + kGap), 0, 0, thumbnails_[i]);
  }
  return sheet;
}

}  // namespace undulor_render

#include "tools/undulor_render/output/contact_sheet.h"

#include <OpenImageIO/imagebufalgo.h>

#include <algorithm>
#include <cmath>

#include "tools/undulor_render/common/frame_limits.h"
#include "tools/undulor_render/common/tool_error.h"
#include "tools/undulor_render/footage/image_io.h"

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
  cell_height_ =
      std::max(1, static_cast<int>(std::lround(double(cell_width_) * frame_height / frame_width)));
  const std::string too_large =
      FrameSizeProblem(int64_t(kGap) + int64_t(columns_) * (cell_width_ + kGap),
                       int64_t(kGap) + int64_t(rows_) * (cell_height_ + kGap));
  if (!too_large.empty()) {
    throw Failure("the contact sheet of " + std::to_string(frames) + " frames would be " +
                  std::to_string(width()) + "x" + std::to_string(height()) + ", " + too_large);
  }
  thumbnails_.resize(static_cast<size_t>(frames));
}

int ContactSheet::width() const { return kGap + columns_ * (cell_width_ + kGap); }
int ContactSheet::height() const { return kGap + rows_ * (cell_height_ + kGap); }

void ContactSheet::Add(size_t index, const OIIO::ImageBuf& frame) {
  const OIIO::ImageSpec& s = frame.spec();
  // An area average: fast, and enough for a thumbnail.
  OIIO::ImageBuf thumbnail = s.width == cell_width_ && s.height == cell_height_
                                 ? frame.copy(OIIO::TypeDesc::FLOAT)
                                 : ResizeImage(frame, cell_width_, cell_height_, "box");
  std::lock_guard<std::mutex> lock(mutex_);
  if (index < thumbnails_.size()) thumbnails_[index] = std::move(thumbnail);
}

OIIO::ImageBuf ContactSheet::Compose() const {
  OIIO::ImageBuf sheet(OIIO::ImageSpec(width(), height(), 4, OIIO::TypeDesc::FLOAT));
  OIIO::ImageBufAlgo::fill(sheet, kGround);
  for (size_t i = 0; i < thumbnails_.size(); ++i) {
    if (!thumbnails_[i].initialized()) continue;
    const int col = static_cast<int>(i) % columns_;
    const int row = static_cast<int>(i) / columns_;
    OIIO::ImageBufAlgo::paste(sheet, kGap + col * (cell_width_ + kGap),
                              kGap + row * (cell_height_ + kGap), 0, 0, thumbnails_[i]);
  }
  return sheet;
}

}  // namespace undulor_render

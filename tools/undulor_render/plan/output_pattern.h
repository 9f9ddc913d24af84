// An output name that may carry a frame field: "frame_####.png" or "frame_%04d.png",
// written as input sequences are named (frame_field.h).
#pragma once

#include <optional>
#include <string>

#include "tools/undulor_render/footage/frame_field.h"

namespace undulor_render {

class OutputPattern {
 public:
  // False with `error` when the name holds more than one frame field.
  bool Parse(const std::string& text, std::string& error);
  // The name as it is, a '#' in it no field: one file for every frame (a video).
  static OutputPattern Literal(const std::string& text);

  bool has_frame_field() const { return field_.has_value(); }
  // The file name of `frame`; the name itself when it has no frame field.
  std::string PathOf(long long frame) const;
  const std::string& text() const { return text_; }
  // The frame PathOf names `path` for, compared as written; none without a field.
  std::optional<long long> FrameOf(const std::string& path) const;
  // Whether the frame field lies in the file's name rather than in a folder's.
  bool FieldInName() const { return field_ && field_->suffix.find('/') == std::string::npos; }

 private:
  std::string text_;
  std::optional<FrameField> field_;
};

}  // namespace undulor_render

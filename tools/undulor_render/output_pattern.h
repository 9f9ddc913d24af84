// An output name that may carry a frame field: "frame_####.png" or "frame_%04d.png"
// (a run of n '#' or %0nd: the frame number zero-padded to n digits; %d unpadded).
#pragma once

#include <optional>
#include <string>

namespace undulor_render {

class OutputPattern {
 public:
  // False with `error` when the name holds more than one frame field.
  bool Parse(const std::string& text, std::string& error);

  bool has_frame_field() const { return has_field_; }
  // The file name of `frame`; the name itself when it has no frame field.
  std::string PathOf(long long frame) const;
  const std::string& text() const { return text_; }
  // The frame PathOf names `path` for, compared as written; none without a field.
  std::optional<long long> FrameOf(const std::string& path) const;
  // Whether the frame field lies in the file's name rather than in a folder's.
  bool FieldInName() const { return has_field_ && suffix_.find('/') == std::string::npos; }

 private:
  std::string text_;
  bool has_field_ = false;
  std::string prefix_, suffix_;
  int width_ = 0;
};

}  // namespace undulor_render

#include "tools/undulor_render/plan/output_pattern.h"

namespace undulor_render {

bool OutputPattern::Parse(const std::string& text, std::string& error) {
  text_ = text;
  bool several = false;
  field_ = FindFrameField(text, &several);
  if (several) {
    error = "output \"" + text + "\" has more than one frame field";
    return false;
  }
  return true;
}

OutputPattern OutputPattern::Literal(const std::string& text) {
  OutputPattern pattern;
  pattern.text_ = text;
  return pattern;
}

std::optional<long long> OutputPattern::FrameOf(const std::string& path) const {
  if (!field_) return std::nullopt;
  const std::optional<long long> frame = field_->FrameOf(path);
  if (frame && *frame < 0) return std::nullopt;  // no output frame is numbered so
  return frame;
}

std::string OutputPattern::PathOf(long long frame) const {
  return field_ ? field_->NameOf(frame) : text_;
}

}  // namespace undulor_render

#include "tools/undulor_render/output_pattern.h"

#include <cctype>
#include <cstdio>

namespace undulor_render {

namespace {

// A field starting at `at`: its length and padding, or 0.
size_t FieldAt(const std::string& s, size_t at, int& width) {
  if (s[at] == '#') {
    size_t end = at;
    while (end < s.size() && s[end] == '#') ++end;
    width = static_cast<int>(end - at);
    return end - at;
  }
  if (s[at] == '%') {
    size_t end = at + 1;
    while (end < s.size() && std::isdigit(static_cast<unsigned char>(s[end]))) ++end;
    if (end >= s.size() || s[end] != 'd') return 0;
    const std::string digits = s.substr(at + 1, end - at - 1);
    width = digits.empty() ? 0 : std::stoi(digits);
    if (width > 18) return 0;
    return end + 1 - at;
  }
  return 0;
}

}  // namespace

bool OutputPattern::Parse(const std::string& text, std::string& error) {
  text_ = text;
  has_field_ = false;
  for (size_t i = 0; i < text.size();) {
    int width = 0;
    const size_t length = FieldAt(text, i, width);
    if (length == 0) {
      ++i;
      continue;
    }
    if (has_field_) {
      error = "output \"" + text + "\" has more than one frame field";
      return false;
    }
    has_field_ = true;
    width_ = width;
    prefix_ = text.substr(0, i);
    suffix_ = text.substr(i + length);
    i += length;
  }
  return true;
}

std::optional<long long> OutputPattern::FrameOf(const std::string& path) const {
  if (!has_field_ || path.size() <= prefix_.size() + suffix_.size() ||
      path.compare(0, prefix_.size(), prefix_) != 0 ||
      path.compare(path.size() - suffix_.size(), suffix_.size(), suffix_) != 0) {
    return std::nullopt;
  }
  const std::string digits =
      path.substr(prefix_.size(), path.size() - prefix_.size() - suffix_.size());
  if (digits.size() > 18) return std::nullopt;
  for (char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
  }
  const long long frame = std::stoll(digits);
  if (PathOf(frame) != path) return std::nullopt;
  return frame;
}

std::string OutputPattern::PathOf(long long frame) const {
  if (!has_field_) return text_;
  char digits[32];
  std::snprintf(digits, sizeof digits, "%0*lld", width_, frame);
  return prefix_ + digits + suffix_;
}

}  // namespace undulor_render

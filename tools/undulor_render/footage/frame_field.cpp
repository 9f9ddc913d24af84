#include "tools/undulor_render/footage/frame_field.h"

#include <cctype>
#include <cstdio>

namespace undulor_render {

namespace {

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// A field starting at `at`: its length in characters and its padding, or 0.
size_t FieldAt(const std::string& s, size_t at, int& width) {
  if (s[at] == '#') {
    size_t end = at;
    while (end < s.size() && s[end] == '#') ++end;
    width = static_cast<int>(end - at);
    return width <= 18 ? end - at : 0;
  }
  if (s[at] == '%') {
    size_t end = at + 1;
    while (end < s.size() && IsDigit(s[end])) ++end;
    if (end >= s.size() || s[end] != 'd' || end - at - 1 > 2) return 0;
    width = end == at + 1 ? 0 : std::stoi(s.substr(at + 1, end - at - 1));
    return width <= 18 ? end + 1 - at : 0;
  }
  return 0;
}

}  // namespace

std::string FrameField::NameOf(long long frame) const {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%0*lld", width, frame);
  return prefix + digits + suffix;
}

std::optional<long long> FrameField::FrameOf(const std::string& name) const {
  if (name.size() <= prefix.size() + suffix.size()) return std::nullopt;
  if (name.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return std::nullopt;
  const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  size_t first = digits[0] == '-' ? 1 : 0;
  if (digits.size() == first || digits.size() - first > 18) return std::nullopt;
  for (size_t i = first; i < digits.size(); ++i) {
    if (!IsDigit(digits[i])) return std::nullopt;
  }
  const long long frame = std::stoll(digits);
  if (NameOf(frame) != name) return std::nullopt;
  return frame;
}

std::optional<FrameField> FindFrameField(const std::string& name, bool* several) {
  if (several) *several = false;
  std::optional<FrameField> found;
  for (size_t i = 0; i < name.size();) {
    int width = 0;
    const size_t length = FieldAt(name, i, width);
    if (length == 0) {
      ++i;
      continue;
    }
    if (found) {
      if (several) *several = true;
      return std::nullopt;
    }
    found = FrameField{name.substr(0, i), name.substr(i + length), width};
    i += length;
  }
  return found;
}

}  // namespace undulor_render

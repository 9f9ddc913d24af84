#include "tools/undulor_render/plan/frame_list.h"

#include <algorithm>
#include <cstdint>

#include "hostsim/numbers.h"

namespace undulor_render {

FrameList FrameList::Range(long long first, long long last, long long step) {
  FrameList list;
  for (long long f = first; f <= last; f += step) list.Add(f);
  return list;
}

void FrameList::Add(long long frame) {
  if (frames_.empty()) {
    smallest_ = largest_ = frame;
  } else {
    smallest_ = std::min(smallest_, frame);
    largest_ = std::max(largest_, frame);
  }
  frames_.push_back(frame);
}

bool FrameList::consecutive() const {
  for (size_t i = 1; i < frames_.size(); ++i) {
    if (frames_[i] != frames_[i - 1] + 1) return false;
  }
  return true;
}

std::string FrameList::Text() const { return RunsText(frames_); }

std::string RunsText(const std::vector<long long>& frames) {
  std::string text;
  for (size_t i = 0; i < frames.size();) {
    size_t j = i;
    while (j + 1 < frames.size() && frames[j + 1] == frames[j] + 1) ++j;
    if (!text.empty()) text += ",";
    text += std::to_string(frames[i]);
    if (j > i) text += "-" + std::to_string(frames[j]);
    i = j + 1;
  }
  return text;
}

bool ParseFrameList(std::string_view text, long long max, FrameList& list, std::string& error) {
  FrameList parsed;
  // A part of a list is named in its message; a lone part is the whole option.
  const bool list_of_parts = text.find(',') != std::string_view::npos;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    const std::string_view part = text.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    const std::string where = list_of_parts ? "\"" + std::string(part) + "\": " : "";
    const size_t dash = part.find('-');
    const size_t times = part.find('x');
    int64_t a = 0, b = 0, step = 1;
    bool ok = false;
    if (dash == std::string_view::npos) {
      ok = times == std::string_view::npos && hostsim::ParseInt(part, 0, max, a);
      b = a;
    } else {
      const std::string_view last = part.substr(
          dash + 1, times == std::string_view::npos ? std::string_view::npos : times - dash - 1);
      ok = (times == std::string_view::npos || times > dash) &&
           hostsim::ParseInt(part.substr(0, dash), 0, max, a) &&
           hostsim::ParseInt(last, 0, max, b) &&
           (times == std::string_view::npos ||
            hostsim::ParseInt(part.substr(times + 1), 1, max + 1, step));
    }
    if (!ok) {
      error = where + "expected a frame N, a range A-B or every S-th frame A-BxS, of frames 0 to " +
              std::to_string(max);
      return false;
    }
    if (b < a) {
      error = where + "the range runs backwards";
      return false;
    }
    for (long long f = a; f <= b; f += step) parsed.Add(f);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  std::vector<long long> sorted = parsed.frames_;
  std::sort(sorted.begin(), sorted.end());
  const auto twice = std::adjacent_find(sorted.begin(), sorted.end());
  if (twice != sorted.end()) {
    error = "frame " + std::to_string(*twice) + " is named twice";
    return false;
  }
  list = std::move(parsed);
  return true;
}

}  // namespace undulor_render

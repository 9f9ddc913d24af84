// The frames a render is asked for, as --frames takes them: "12", "0-89", every other
// frame "1001-1099x2", and lists of these "1-10,20,30-40x5". Frames are rendered in the
// order given.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace undulor_render {

// The largest frame number, as sequences are numbered: seven digits.
constexpr long long kMaxFrameNumber = 9999999;

class FrameList {
 public:
  FrameList() = default;
  // first to last, every `step`-th.
  static FrameList Range(long long first, long long last, long long step = 1);

  const std::vector<long long>& frames() const { return frames_; }
  long long count() const { return static_cast<long long>(frames_.size()); }
  bool empty() const { return frames_.empty(); }
  long long front() const { return frames_.front(); }
  long long smallest() const { return smallest_; }
  long long largest() const { return largest_; }
  // Consecutive frames in increasing order, as a shot plays.
  bool consecutive() const;
  // "1001-1010,1012": the frames in the form --frames takes, runs of consecutive
  // frames joined.
  std::string Text() const;

 private:
  friend bool ParseFrameList(std::string_view, long long, FrameList&, std::string&);
  void Add(long long frame);

  std::vector<long long> frames_;
  long long smallest_ = 0, largest_ = 0;
};

// "1-10,12": runs of consecutive frames joined, in the order given.
std::string RunsText(const std::vector<long long>& frames);

// Frames from 0 to `max`: false with `error` saying what is wrong (a part that is no
// frame or range, a range that runs backwards, a frame named twice).
bool ParseFrameList(std::string_view text, long long max, FrameList& list, std::string& error);

}  // namespace undulor_render

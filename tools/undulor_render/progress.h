// What the user sees while frames render: a progress bar on standard error when it is
// a terminal, and a summary at the end.
#pragma once

#include <chrono>
#include <string>

namespace undulor_render {

class Progress {
 public:
  // Draws nothing when `enabled` is false or standard error is not a terminal.
  Progress(long long frames, bool enabled);
  ~Progress();

  // After each frame.
  void FrameDone();
  // Clears the bar; the elapsed time stops.
  void Finish();

  long long done() const { return done_; }
  double seconds() const;

 private:
  void Draw() const;

  long long frames_;
  long long done_ = 0;
  bool draw_;
  bool finished_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point end_;
};

struct Summary {
  long long frames = 0;
  int width = 0, height = 0;
  int bits = 8;
  std::string stored_as;  // the channel type, when the format could not hold the depth
  bool without_alpha = false;  // the format holds no alpha
  std::string path;     // "smart" or "classic"
  std::string quality;  // "draft" or "best"
  double seconds = 0;
  std::string output;
  std::string contact_sheet;
  std::string trace;
};

// A few lines: what was rendered, how long a frame took, where the files are.
std::string FormatSummary(const Summary& s);

}  // namespace undulor_render

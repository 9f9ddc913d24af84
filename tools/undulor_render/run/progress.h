// What the user sees while frames render: a progress bar on standard error when it is
// a terminal, and a summary at the end.
#pragma once

#include <chrono>
#include <string>

namespace undulor_render {

// What the progress bar and a stop say on standard error, one write each and never
// interleaved. The bar's line; none once EndProgressLines was called, as a stop's line
// is the last.
void WriteProgressLine(const std::string& text);
void EndProgressLines();
// The stop's line, from the watcher's thread while the bar may be drawn: the bar's line
// is cleared first on a terminal.
void WriteToUser(const std::string& text);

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
  long long frames = 0;   // rendered
  long long skipped = 0;  // not rendered again: their files were there (--skip-existing)
  int width = 0, height = 0;
  int bits = 8;
  // The channel type when not the depth's, and why: "half, the nearest the format holds".
  std::string stored_as;
  std::string path;     // "smart" or "classic"
  std::string quality;  // "draft" or "best"

  // Seconds of the whole render, and of it: the effect's frames, the waits for the
  // frames read ahead (and their loading into the host's world) and for the writers.
  double seconds = 0;
  double effect_seconds = 0;
  double reading_waited = 0;
  double writing_waited = 0;
  // Work on other threads, all together.
  double reading_seconds = 0;
  unsigned reading_threads = 0;
  double writing_seconds = 0;
  unsigned writing_threads = 0;

  std::string output;  // as given
  std::string first_file, last_file;  // the lowest and highest frame's, when several
  long long files = 0;
  std::string notes;  // on channels and alpha
  std::string colour;  // the input's colour space and the frames'
  std::string sound;  // what a video holds of sound
  std::string contact_sheet;
  std::string trace;
};

// A few lines: what was rendered, where the time went, where the files are.
std::string FormatSummary(const Summary& s);

}  // namespace undulor_render

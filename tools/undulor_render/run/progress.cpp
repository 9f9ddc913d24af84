#include "tools/undulor_render/run/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>

namespace undulor_render {

namespace {

constexpr int kBarWidth = 30;

struct UserLines {
  std::mutex mutex;
  bool progress_ended = false;
};

UserLines& TheUserLines() {
  // Never destroyed: a stop may come while the process exits.
  static UserLines* lines = new UserLines;
  return *lines;
}

void WriteAll(const std::string& text) {
  if (write(STDERR_FILENO, text.data(), text.size()) < 0) {
    // Nothing more can be said.
  }
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void WriteProgressLine(const std::string& text) {
  UserLines& lines = TheUserLines();
  std::lock_guard<std::mutex> lock(lines.mutex);
  if (!lines.progress_ended) WriteAll(text);
}

void EndProgressLines() {
  UserLines& lines = TheUserLines();
  std::lock_guard<std::mutex> lock(lines.mutex);
  lines.progress_ended = true;
}

void WriteToUser(const std::string& text) {
  UserLines& lines = TheUserLines();
  std::lock_guard<std::mutex> lock(lines.mutex);
  WriteAll((isatty(STDERR_FILENO) ? "\r\033[K" : "") + text);
}

Progress::Progress(long long frames, bool enabled)
    : frames_(frames),
      draw_(enabled && isatty(STDERR_FILENO)),
      start_(std::chrono::steady_clock::now()) {
  Draw();
}

Progress::~Progress() { Finish(); }

void Progress::FrameDone() {
  ++done_;
  Draw();
}

void Progress::Finish() {
  if (finished_) return;
  finished_ = true;
  end_ = std::chrono::steady_clock::now();
  if (draw_) WriteProgressLine("\r\033[K");
}

double Progress::seconds() const {
  const auto end = finished_ ? end_ : std::chrono::steady_clock::now();
  return std::chrono::duration<double>(end - start_).count();
}

void Progress::Draw() const {
  if (!draw_) return;
  const int filled = frames_ > 0 ? static_cast<int>(done_ * kBarWidth / frames_) : kBarWidth;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.resize(kBarWidth, '.');
  char eta[64] = "";
  if (done_ > 0 && done_ < frames_) {
    const double per_frame = seconds() / static_cast<double>(done_);
    std::snprintf(eta, sizeof eta, "  %.2f s/frame, %.0f s left", per_frame,
                  per_frame * static_cast<double>(frames_ - done_));
  }
  char line[256];
  std::snprintf(line, sizeof line, "\r\033[K[%s] %lld/%lld frames%s", bar.c_str(), done_, frames_,
                eta);
  WriteProgressLine(line);
}

std::string FormatSummary(const Summary& s) {
  char line[512];
  std::string out;
  if (s.frames == 0) {
    out = "no frame rendered";
  } else {
    std::snprintf(line, sizeof line,
                  "%lld frame%s, %dx%d, %d bits, %s path, %s quality: %.2f s, %.1f frames a second",
                  s.frames, s.frames == 1 ? "" : "s", s.width, s.height, s.bits, s.path.c_str(),
                  s.quality.c_str(), s.seconds, s.seconds > 0 ? double(s.frames) / s.seconds : 0.0);
    out = line;
  }
  if (s.skipped > 0) {
    out += "; " + std::to_string(s.skipped) + " skipped, their files there already";
  }
  out += "\n";
  if (s.frames > 0) {
    const double rest = std::max(
        0.0, s.seconds - s.effect_seconds - s.reading_waited - s.writing_waited);
    std::snprintf(line, sizeof line,
                  "time:          effect %.2f s, waiting for input %.2f s and for the writers "
                  "%.2f s, the rest %.2f s\n"
                  "other threads: reading %.2f s on %u, writing %.2f s on %u\n",
                  s.effect_seconds, s.reading_waited, s.writing_waited, rest, s.reading_seconds,
                  s.reading_threads, s.writing_seconds, s.writing_threads);
    out += line;
  }
  out += "frames:        " + s.output;
  if (s.files > 1) {
    out += ", " + std::to_string(s.files) + " files, " + NameOf(s.first_file) + " to " +
           NameOf(s.last_file);
  } else if (s.files == 1 && !s.first_file.empty() && s.first_file != s.output) {
    out += ", " + NameOf(s.first_file);
  }
  std::string notes = s.notes;
  if (!s.stored_as.empty()) {
    notes = "stored as " + s.stored_as + (notes.empty() ? "" : "; " + notes);
  }
  if (!notes.empty()) out += " (" + notes + ")";
  out += "\n";
  if (!s.colour.empty()) out += "colour:        " + s.colour + "\n";
  if (!s.sound.empty()) out += "sound:         " + s.sound + "\n";
  if (!s.contact_sheet.empty()) out += "contact sheet: " + s.contact_sheet + "\n";
  if (!s.trace.empty()) out += "trace:         " + s.trace + "\n";
  return out;
}

}  // namespace undulor_render

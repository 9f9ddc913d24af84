#include "tools/undulor_render/progress.h"

#include <unistd.h>

#include <cstdio>

namespace undulor_render {

namespace {

constexpr int kBarWidth = 30;

}  // namespace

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
  if (draw_) std::fputs("\r\033[K", stderr);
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
  std::fprintf(stderr, "\r\033[K[%s] %lld/%lld frames%s", bar.c_str(), done_, frames_, eta);
  std::fflush(stderr);
}

std::string FormatSummary(const Summary& s) {
  char line[512];
  const double ms = s.frames > 0 ? s.seconds * 1000.0 / static_cast<double>(s.frames) : 0.0;
  std::snprintf(line, sizeof line,
                "%lld frame%s, %dx%d, %d bits, %s path, %s quality: %.1f ms per frame\n", s.frames,
                s.frames == 1 ? "" : "s", s.width, s.height, s.bits, s.path.c_str(),
                s.quality.c_str(), ms);
  std::string out = line;
  out += "frames:        " + s.output;
  std::string notes;
  if (!s.stored_as.empty()) notes = "stored as " + s.stored_as + ", the nearest the format holds";
  if (s.without_alpha) {
    notes += (notes.empty() ? "" : "; ") + std::string("no alpha in the format: over black");
  }
  if (!notes.empty()) out += " (" + notes + ")";
  out += "\n";
  if (!s.contact_sheet.empty()) out += "contact sheet: " + s.contact_sheet + "\n";
  if (!s.trace.empty()) out += "trace:         " + s.trace + "\n";
  return out;
}

}  // namespace undulor_render

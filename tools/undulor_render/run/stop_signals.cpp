#include "tools/undulor_render/run/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/undulor_render/common/output_file.h"
#include "tools/undulor_render/plan/frame_list.h"

namespace undulor_render {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<long long> g_frame{-1};  // the frame being rendered

// The frames written, in any order: the writers finish them on several threads.
struct Written {
  std::mutex mutex;
  std::vector<long long> frames;
};

Written& TheWritten() {
  // Never destroyed: a stop may come while the process exits.
  static Written* written = new Written;
  return *written;
}

const char* SignalName(int sig) {
  switch (sig) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    default:
      return "SIGHUP";
  }
}

std::string StopLine(int sig, const std::vector<std::string>& kept) {
  std::string line = std::string("undulor-render: stopped by ") + SignalName(sig);
  const long long frame = g_frame.load();
  if (frame < 0) {
    line += " before the first frame";
  } else {
    line += " at frame " + std::to_string(frame);
  }
  std::vector<long long> written;
  {
    Written& w = TheWritten();
    std::lock_guard<std::mutex> lock(w.mutex);
    written = w.frames;
  }
  std::sort(written.begin(), written.end());
  if (written.empty()) {
    line += "; no frame written";
  } else if (written.size() == 1) {
    line += "; frame " + std::to_string(written.front()) + " written";
  } else {
    // As --frames writes them, for a run that resumes with --skip-existing to compare.
    line += "; " + std::to_string(written.size()) + " frames written: " + RunsText(written);
  }
  for (const std::string& path : kept) line += "; the trace so far is in " + path;
  return line + "\n";
}

// The stop's line, from the watcher's thread while the progress bar may be drawn: one
// write, the bar's line cleared first on a terminal.
void WriteToUser(const std::string& text) {
  const std::string line = (isatty(STDERR_FILENO) ? "\r\033[K" : "") + text;
  if (write(STDERR_FILENO, line.data(), line.size()) < 0) {
    // Nothing more can be said.
  }
}

int g_pipe[2] = {-1, -1};  // from the handler to the watcher

// Runs on whichever thread the signal lands on: passes it on, nothing more.
void OnSignal(int sig) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(sig);
  if (write(g_pipe[1], &byte, 1) < 0) {
    // The watcher has one already.
  }
  errno = saved;
}

[[noreturn]] void Watch() {
  unsigned char byte = 0;
  while (read(g_pipe[0], &byte, 1) != 1) {
  }
  const int sig = byte;
  const std::vector<std::string> kept = StopOutputFiles();
  WriteToUser(StopLine(sig, kept));
  signal(sig, SIG_DFL);
  raise(sig);
  _exit(128 + sig);
}

}  // namespace

void InstallStopSignals() {
  if (pipe2(g_pipe, O_CLOEXEC) != 0) return;
  std::thread(Watch).detach();
  for (int sig : kStopSignals) {
    struct sigaction action {};
    // A signal ignored by whoever started us (nohup ignores SIGHUP) stays ignored.
    if (sigaction(sig, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) continue;
    action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(sig, &action, nullptr);
  }
}

void NoteFrameStarted(long long frame) { g_frame.store(frame); }

void NoteFrameWritten(long long frame) {
  Written& w = TheWritten();
  std::lock_guard<std::mutex> lock(w.mutex);
  w.frames.push_back(frame);
}

}  // namespace undulor_render

#include "tools/undulor_render/stop_signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tools/undulor_render/library_messages.h"
#include "tools/undulor_render/output_file.h"

namespace undulor_render {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<long long> g_frame{-1};         // the frame being rendered or written
std::atomic<long long> g_written{0};        // frames written
std::atomic<long long> g_first_written{-1};
std::atomic<long long> g_last_written{-1};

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
  const long long written = g_written.load();
  if (frame < 0) {
    line += " before the first frame";
  } else {
    line += " at frame " + std::to_string(frame);
  }
  if (written == 0) {
    line += "; no frame written";
  } else if (written == 1) {
    line += "; frame " + std::to_string(g_first_written.load()) + " written";
  } else {
    line += "; " + std::to_string(written) + " frames written, " +
            std::to_string(g_first_written.load()) + " to " +
            std::to_string(g_last_written.load());
  }
  for (const std::string& path : kept) line += "; the trace so far is in " + path;
  return line + "\n";
}

[[noreturn]] void Watch(sigset_t set) {
  int sig = 0;
  while (sigwait(&set, &sig) != 0) {
  }
  const std::vector<std::string> kept = StopOutputFiles();
  const int fd = UserStandardError();
  // Clears the progress bar's line first.
  const std::string line = (isatty(fd) ? "\r\033[K" : "") + StopLine(sig, kept);
  if (write(fd, line.data(), line.size()) < 0) {
    // Nothing more can be said.
  }
  signal(sig, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  raise(sig);
  _exit(128 + sig);
}

}  // namespace

void InstallStopSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kStopSignals) {
    // A signal ignored by whoever started us (nohup ignores SIGHUP) stays ignored.
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaddset(&set, sig);
  }
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread(Watch, set).detach();
}

void NoteFrameStarted(long long frame) { g_frame.store(frame); }

void NoteFrameWritten(long long frame) {
  if (g_written.fetch_add(1) == 0) g_first_written.store(frame);
  g_last_written.store(frame);
}

}  // namespace undulor_render

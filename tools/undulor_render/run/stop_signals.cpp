#include "tools/undulor_render/run/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/undulor_render/common/library_messages.h"
#include "tools/undulor_render/common/output_file.h"
#include "tools/undulor_render/plan/frame_list.h"
#include "tools/undulor_render/run/progress.h"

namespace undulor_render {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<long long> g_frame{-1};  // the frame being rendered
std::atomic<bool> g_stopping{false};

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

// What the line says of the files written whole: a sequence's frames.
std::string WrittenText() {
  std::vector<long long> written;
  {
    Written& w = TheWritten();
    std::lock_guard<std::mutex> lock(w.mutex);
    written = w.frames;
  }
  std::sort(written.begin(), written.end());
  if (written.empty()) return "no frame written";
  if (written.size() == 1) return "frame " + std::to_string(written.front()) + " written";
  // As --frames writes them, for a run that resumes with --skip-existing to compare.
  return std::to_string(written.size()) + " frames written: " + RunsText(written);
}

// `closed`: what the line says of the files a stop closed; empty when it closed none.
std::string StopLine(int sig, const std::string& closed, const std::vector<std::string>& kept) {
  std::string line = std::string("undulor-render: stopped by ") + SignalName(sig);
  const long long frame = g_frame.load();
  if (frame < 0) {
    line += " before the first frame";
  } else {
    line += " at frame " + std::to_string(frame);
  }
  line += "; " + (closed.empty() ? WrittenText() : closed);
  for (const std::string& path : kept) line += "; the trace so far is in " + path;
  return line + "\n";
}

int g_pipe[2] = {-1, -1};  // from the handler (a signal's number) and a close (0) to the watcher

void Send(unsigned char byte) {
  if (write(g_pipe[1], &byte, 1) < 0) {
    // The watcher has one already.
  }
}

unsigned char Receive() {
  unsigned char byte = 0;
  while (read(g_pipe[0], &byte, 1) != 1) {
  }
  return byte;
}

// Runs on whichever thread the signal lands on: passes it on, nothing more.
void OnSignal(int sig) {
  const int saved = errno;
  Send(static_cast<unsigned char>(sig));
  errno = saved;
}

// What closing one file came to, shared between the stop and the thread that closes it.
struct Closing {
  const CloseOnStop* file;
  std::string said;  // once the close has ended
  std::atomic<bool> committed{false};
};

}  // namespace

struct StopClosers {
  // Held by a stop for good once it begins: no file comes or goes while the process
  // ends, and one whose close has begun waits for it in its destructor.
  std::mutex mutex;
  std::vector<const CloseOnStop*> files;

  static StopClosers& Get() {
    // Never destroyed: a stop may come while the process exits.
    static StopClosers* closers = new StopClosers;
    return *closers;
  }

  // On a thread of its own, so that the stop can hear a second signal meanwhile; sends
  // 0 when every file is closed (or given up).
  static void CloseAll(std::vector<Closing>* closing) {
    for (Closing& c : *closing) {
      try {
        c.said = c.file->close_([&c] { c.committed = true; });
      } catch (const std::exception& e) {
        c.said = c.file->name_ + " could not be closed and is removed: " + FirstLineOf(e.what());
      }
    }
    Send(0);
  }

  // What the line says of the files closed; empty for none. `kept` gets the files kept
  // by StopOutputFiles when a second signal made it run here.
  static std::string CloseFiles(std::vector<std::string>& kept, bool& output_stopped) {
    StopClosers& closers = Get();
    closers.mutex.lock();  // for good: see mutex
    if (closers.files.empty()) return "";
    // Never freed: the thread may still use it while the process ends.
    auto* closing = new std::vector<Closing>(closers.files.size());
    for (size_t i = 0; i < closers.files.size(); ++i) (*closing)[i].file = closers.files[i];
    std::thread(CloseAll, closing).detach();
    unsigned char next = Receive();
    if (next != 0) {
      // A second signal: what is not yet closed is given up. A file that has its name
      // already is whole, and its close about to end.
      kept = StopOutputFiles();
      output_stopped = true;
      for (const Closing& c : *closing) {
        if (!c.committed) {
          return std::string("stopped again by ") + SignalName(next) + " while " + c.file->name_ +
                 " was closed: nothing of it kept";
        }
      }
      while (next != 0) next = Receive();
    }
    std::string said;
    for (const Closing& c : *closing) {
      if (!c.said.empty()) said += (said.empty() ? "" : "; ") + c.said;
    }
    return said;
  }
};

namespace {

[[noreturn]] void Watch() {
  const int sig = Receive();  // a close sends 0, and none has begun
  g_stopping = true;
  EndProgressLines();
  std::vector<std::string> kept;
  bool output_stopped = false;
  const std::string closed = StopClosers::CloseFiles(kept, output_stopped);
  if (!output_stopped) kept = StopOutputFiles();
  WriteToUser(StopLine(sig, closed, kept));
  signal(sig, SIG_DFL);
  raise(sig);
  _exit(128 + sig);
}

}  // namespace

CloseOnStop::CloseOnStop(std::string name, Close close)
    : name_(std::move(name)), close_(std::move(close)) {
  StopClosers& closers = StopClosers::Get();
  std::lock_guard<std::mutex> lock(closers.mutex);
  closers.files.push_back(this);
}

CloseOnStop::~CloseOnStop() {
  StopClosers& closers = StopClosers::Get();
  std::lock_guard<std::mutex> lock(closers.mutex);
  closers.files.erase(std::remove(closers.files.begin(), closers.files.end(), this),
                      closers.files.end());
}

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

void WaitIfStopping() {
  if (!g_stopping) return;
  while (true) pause();
}

void NoteFrameStarted(long long frame) {
  WaitIfStopping();
  g_frame.store(frame);
}

void NoteFrameWritten(long long frame) {
  Written& w = TheWritten();
  std::lock_guard<std::mutex> lock(w.mutex);
  w.frames.push_back(frame);
}

}  // namespace undulor_render

// Ctrl-C, SIGTERM and SIGHUP: a video being written is closed with the frames written so
// far, any other file being written is removed, the frames already written stay, the
// trace so far is kept, one line says where the render stopped (and, for a video, its
// last whole frame, so that it does not pass for complete), and the tool ends by the
// same signal, so that a shell sees 130, 143 or 129. A second signal while the video is
// closed gives it up: it is removed like the rest.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace undulor_render {

// Call once, first in main. The handler only hands the signal to a watcher thread,
// which does the above in ordinary code, whichever thread the signal landed on.
void InstallStopSignals();

// Where the frames are, for the stop's line: the frame the effect renders, and each frame
// written (a sequence's file, whole; a video's frame, said once the video is closed),
// from any thread. Once a stop has begun, NoteFrameStarted does
// not return: the next frame is not started.
void NoteFrameStarted(long long frame);
void NoteFrameWritten(long long frame);

// For a thread that would end the process or speak to the user (main, before its
// summary or its error): once a stop has begun it waits here, and the stop ends the
// process with its own line.
void WaitIfStopping();

// A file that a stop closes whole instead of removing (a video), `name` as the user gave
// it, while this lives. On a stop, `close` runs on a thread of the stop's: it finishes
// the file, calling `committed` the moment it has its name, and returns what the stop's
// line says of it (empty: nothing to close, and the file is removed); or it throws a
// failure, and the file is removed.
class CloseOnStop {
 public:
  using Close = std::function<std::string(const std::function<void()>& committed)>;
  CloseOnStop(std::string name, Close close);
  // Waits for a close that has begun.
  ~CloseOnStop();
  CloseOnStop(const CloseOnStop&) = delete;
  CloseOnStop& operator=(const CloseOnStop&) = delete;

 private:
  friend struct StopClosers;
  std::string name_;
  Close close_;
};

}  // namespace undulor_render

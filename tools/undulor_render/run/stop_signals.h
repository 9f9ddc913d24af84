// Ctrl-C, SIGTERM and SIGHUP: the file being written is removed, the frames already
// written stay, the trace so far is kept, one line says where the render stopped, and
// the tool ends by the same signal, so that a shell sees 130, 143 or 129.
#pragma once

namespace undulor_render {

// Call once, first in main. The handler only hands the signal to a watcher thread,
// which does the above in ordinary code, whichever thread the signal landed on.
void InstallStopSignals();

// Where the frames are, for the stop's line: the frame the effect renders, and each frame
// whose file was written, from any thread.
void NoteFrameStarted(long long frame);
void NoteFrameWritten(long long frame);

}  // namespace undulor_render

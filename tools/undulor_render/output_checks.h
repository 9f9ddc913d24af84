// Every output of a render checked before anything is rendered: the frames, the
// contact sheet and the trace. The one place where a new kind of output adds its
// checks.
#pragma once

#include <string>

#include "tools/undulor_render/command_line.h"
#include "tools/undulor_render/image_writer.h"
#include "tools/undulor_render/output_pattern.h"

namespace undulor_render {

struct FrameOutputs {
  OutputPattern frames;
  long long first_frame = 0, last_frame = 0;
  std::string contact_sheet;  // empty: none
  std::string trace;          // empty: none
  bool quiet = false;
};

// The names alone, before the input is read: a usage error when any two of the input,
// the frames, the contact sheet and the trace are the same file; a failure for a
// folder that does not exist, an output that is a folder, or a name of no format the
// tool writes.
FrameOutputs CheckOutputNames(const Options& options);

// Once the frame's size is known, before the first frame: a blank frame of that shape
// through the frames' writer, and one of the sheet's, each making a file in its folder.
// Returns the channel type the frames will be stored in.
OIIO::TypeDesc CheckOutputsHold(const FrameOutputs& outputs, const FrameShape& frame,
                                const FrameShape& sheet);

}  // namespace undulor_render

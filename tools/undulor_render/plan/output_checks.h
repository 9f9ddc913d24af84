// Every output of a render checked before anything is rendered: the frames (images or a
// video), the contact sheet and the trace. The one place where a new kind of output
// adds its checks.
#pragma once

#include <string>
#include <vector>

#include "tools/undulor_render/footage/footage.h"
#include "tools/undulor_render/output/image_settings.h"
#include "tools/undulor_render/output/image_writer.h"
#include "tools/undulor_render/output/video_codec.h"
#include "tools/undulor_render/plan/colour_choice.h"
#include "tools/undulor_render/plan/command_line.h"
#include "tools/undulor_render/plan/output_pattern.h"
#include "tools/undulor_render/plan/render_plan.h"

namespace undulor_render {

struct FrameOutputs {
  OutputPattern frames;  // image files: a sequence, or one file; the video's name for a video
  bool video = false;    // the frames go into one video file
  VideoCodec codec = VideoCodec::kFfv1;
  ImageSettings image_settings;  // for image files
  // What chose OpenEXR's channel type when not the depth: "--data-type asks", "the input's".
  std::string data_type_why;
  ColourChoice colour;                   // the frames' colour space
  ColourChoice sheet_colour;             // the contact sheet's
  std::vector<long long> sorted_frames;  // the plan's, for a name's frame to be looked up
  std::string contact_sheet;  // empty: none
  std::string trace;          // empty: none
  bool quiet = false;
  bool skip_existing = false;
  unsigned write_threads = 0;  // for a sequence; 0: one a core

  // A video's sound: the file it is copied from, whose time `sound_start` is the first
  // frame's; empty for none. What the summary says of it.
  std::string sound_from;
  double sound_start = 0;
  std::string sound_note;

  // The file frame `frame` is written to.
  std::string PathOf(long long frame) const { return frames.PathOf(frame); }
};

// The names alone, before a pixel is read: a usage error when any two of the input (each
// frame of a sequence), the sound, the frames, the contact sheet and the trace are the
// same file, when several frames have no frame field to go to, or when an option does
// not apply to the output; a failure for a folder that does not exist, an output that
// is a folder, or a name of no format or container the tool writes. The frames' colour
// space and the sheet's are chosen here too (colour_choice.h).
FrameOutputs CheckOutputNames(const Options& options, const RenderPlan& plan,
                              const Footage& input);

// Once the frame's size is known, before the first frame: a blank frame of that shape
// through the image writer, and one of the sheet's, each making a file in its folder.
// Returns the channel type the frames will be stored in (unknown for a video, whose
// writer is opened before the first frame instead).
OIIO::TypeDesc CheckOutputsHold(const FrameOutputs& outputs, const ImageSettings& images,
                                const FrameShape& frame, const FrameShape& sheet);

}  // namespace undulor_render

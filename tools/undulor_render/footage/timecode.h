// A video's timecode: the label of its first picture, "hh:mm:ss:ff" (';' before the
// frames when it counts drop-frame), read from a source and carried to a video written
// from it.
#pragma once

#include <string>

#include "hostsim/numbers.h"

struct AVFormatContext;
struct AVStream;

namespace undulor_render {

// The source's: its video stream's "timecode" tag (QuickTime and MP4 timecode tracks are
// read into it), else the file's (Matroska, MXF); empty for none.
std::string TimecodeOf(const AVFormatContext& format, const AVStream& stream);

// The label, counted at `out_rate`, of the moment `frames` frames of `out_rate` after
// the picture labelled `timecode` at `rate`; empty when FFmpeg counts no timecode at
// one of the rates or does not read `timecode`.
std::string TimecodeAfter(const std::string& timecode, hostsim::Ratio rate, long long frames,
                          hostsim::Ratio out_rate);

}  // namespace undulor_render

// A sound stream copied packet for packet from one file into a video being written: no
// sample is decoded or re-encoded.
#pragma once

#include <string>

#include "tools/undulor_render/common/av_handles.h"

namespace undulor_render {

// Why the main sound of `source` cannot be copied into a file of `container`: it has
// none, or the container holds no sound of its codec; empty when it can. Throws a
// failure naming the source when it cannot be opened.
std::string SoundCopyProblem(const std::string& source, const AVOutputFormat* container);

class SoundCopy {
 public:
  // Adds a stream for the main sound of `source` to `output`, before its header is
  // written; the source's time `start` (seconds) is the output's time 0. Throws a
  // failure naming the source when it has no sound, and naming `output_path` when its
  // container cannot hold that sound's codec.
  SoundCopy(const std::string& source, double start, AVFormatContext* output,
            const std::string& output_path);

  // Writes, interleaved, the packets that start before `until` seconds of output time,
  // those before 0 left out. Throws a failure on a read or a write that fails.
  void CopyUntil(double until);

  long long packets_copied() const { return copied_; }

 private:
  std::string source_path_, output_path_;
  InputFormat source_;
  AVStream* in_ = nullptr;
  AVStream* out_ = nullptr;
  AVFormatContext* output_ = nullptr;
  int64_t shift_ = 0;  // the start, in the source stream's time units
  Packet packet_;
  bool pending_ = false;  // packet_ holds one read but not yet due
  bool done_ = false;
  long long copied_ = 0;
};

}  // namespace undulor_render

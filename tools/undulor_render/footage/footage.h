// The layer's source: a still image, a numbered image sequence or a video file, read a
// frame at a time as the renderer holds images (float RGBA, unit scale, straight colour).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hostsim/numbers.h"
#include "tools/undulor_render/footage/image_io.h"
#include "tools/undulor_render/footage/image_metadata.h"

namespace undulor_render {

enum class FootageKind { kStill, kSequence, kVideo };

// The order a video's two fields are shown in; a picture of one moment is progressive.
enum class FieldOrder { kUnknown, kProgressive, kTopFirst, kBottomFirst };

struct FootageInfo {
  FootageKind kind = FootageKind::kStill;
  int width = 0, height = 0;
  hostsim::Ratio pixel_aspect{1, 1};
  // The rate the file states: a video's, a sequence's frame-rate tag when its first
  // frame has one; none for a still.
  std::optional<hostsim::Ratio> frame_rate;
  // The frames there are, numbered first_frame ... first_frame + frame_count - 1: a
  // sequence's numbers on disk, a video's frames from 0 at the rate it was opened at. A
  // still is one frame, 0.
  long long first_frame = 0;
  long long frame_count = 1;
  int bits = 8;            // the file's depth as the host's: 8, 16 or 32
  bool half = false;       // its floats are half floats
  bool has_alpha = false;  // the file holds an alpha channel
  bool has_audio = false;  // a video with a sound stream
  ImageMetadata metadata;  // a sequence's first frame's; a video's colour

  // A video's: the time of its first picture on its file's clock (its sound's time at
  // frame 0), its fields' order, and its first picture's timecode (empty: none).
  double start_seconds = 0;
  FieldOrder field_order = FieldOrder::kUnknown;
  std::string timecode;
  // What is wrong with the file but does not stop it being read, a line each.
  std::vector<std::string> warnings;
};

class Footage {
 public:
  virtual ~Footage() = default;
  const FootageInfo& info() const { return info_; }
  long long last_frame() const { return info_.first_frame + info_.frame_count - 1; }

  // Frame `frame` of the footage; a still's at any frame. Throws a failure naming the
  // file (and the frame) when it is missing, unreadable, or outside the footage.
  // One thread at a time, any thread: a reader thread may read ahead of the renderer.
  // Frames in increasing order are the fast path; any order is allowed.
  virtual InputImage ReadFrame(long long frame) = 0;
  // True when ReadFrame may also run on several threads at once: files of their own,
  // each read whole, as a sequence's are.
  virtual bool concurrent_reads() const { return false; }

  // Frame `frame` read in two parts, for readers ahead of the render: this call runs for
  // one frame at a time, in the order the frames are wanted (a video decodes its picture
  // here), and the work it returns on any thread, several at once (the picture is
  // converted there, on that thread alone). The work throws what ReadFrame would. By
  // default the read is all in the work when concurrent_reads(), else all in this call.
  virtual std::function<InputImage()> StartRead(long long frame);

  // Throws a failure naming the first frame of first..last (clipped to the footage)
  // that cannot be read without decoding it: a sequence's missing file.
  virtual void CheckFrames(long long first, long long last) const;

 protected:
  FootageInfo info_;
};

// True for a name a video container goes by (.mov, .mp4, .mkv, .avi ...).
bool IsVideoName(const std::string& path);

// A name with a frame field is a sequence (unless a file has that very name), a video
// name (or a GIF of several pictures) a video, its frames at `video_rate` when given,
// else at its own; anything else a still image. Throws a failure naming the input when
// it cannot be opened.
std::unique_ptr<Footage> OpenFootage(const std::string& path,
                                     std::optional<hostsim::Ratio> video_rate = std::nullopt);

// An image in memory as a still (the test card of --demo).
std::unique_ptr<Footage> StillFootage(InputImage image, const ImageMetadata& metadata);

}  // namespace undulor_render

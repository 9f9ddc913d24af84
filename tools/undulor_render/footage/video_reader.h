// Footage from a video file (or an animated GIF), decoded with FFmpeg's libraries on the
// codec's own threads, its pictures converted on the readers' threads. Frames are at a rate of
// their own: frame f shows the picture shown f / rate seconds after the first one, so that whatever
// the file's pictures' times (a variable rate, an edit list, B-frames in AVI), the frames cover the
// clip's whole length, each showing what a player shows at its time.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "hostsim/numbers.h"
#include "tools/undulor_render/common/av_handles.h"
#include "tools/undulor_render/footage/footage.h"
#include "tools/undulor_render/footage/picture_stream.h"
#include "tools/undulor_render/footage/video_colour.h"

namespace undulor_render {

class VideoReader : public Footage {
 public:
  // Opens the file's main video stream, its frames at `rate`, else at the rate the file
  // states (30 if none). Throws a failure naming the file when it has no video, no
  // decoder for it, or no picture.
  explicit VideoReader(std::string path, std::optional<hostsim::Ratio> rate = std::nullopt);
  ~VideoReader() override;

  InputImage ReadFrame(long long frame) override;
  // Decodes here; the picture is converted in the work, on its thread alone.
  std::function<InputImage()> StartRead(long long frame) override;

  const std::string& path() const { return path_; }

 private:
  struct Converter;

  // The picture shown at the frame's time, decoded.
  const AVFrame& PictureAt(long long frame);
  bool Advance();  // the next picture into ahead_; false at the end
  // To decode from a key frame before `seconds`, or from the start.
  void Reposition(double seconds);
  // The picture as the footage's image, on `threads` (0: the libraries' own; 1: the
  // caller's alone). Any thread, several at once.
  InputImage Convert(const AVFrame& picture, int threads);

  std::string path_;
  std::unique_ptr<PictureStream> pictures_;
  double rate_ = 30;     // frames a second
  double start_ = 0;     // the first picture's time, frame 0's
  int orientation_ = 1;  // as Exif numbers them: how the pictures are turned to be seen
  int stored_width_ = 0, stored_height_ = 0;  // the pictures' size before they are turned

  Picture held_;   // the last picture at or before the frame asked for
  Picture ahead_;  // the one after it, when decoded
  bool held_valid_ = false;
  bool ahead_valid_ = false;
  bool at_end_ = false;  // every picture decoded
  bool seeked_ = false;  // decoding from a seek rather than from the start

  std::mutex converters_mutex_;
  std::vector<std::unique_ptr<Converter>> converters_;  // those not converting now
};

}  // namespace undulor_render

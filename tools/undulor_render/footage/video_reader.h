// Footage from a video file, decoded with FFmpeg's libraries on the codec's own threads.
// Frame f is the picture shown f / rate seconds after the first one, so a variable-rate
// file reads as the frames a player would show at the stated rate.
#pragma once

#include <memory>
#include <string>

#include "tools/undulor_render/common/av_handles.h"
#include "tools/undulor_render/footage/footage.h"
#include "tools/undulor_render/footage/video_colour.h"

namespace undulor_render {

class VideoReader : public Footage {
 public:
  // Opens the file's main video stream. Throws a failure naming the file when it has
  // none, or no decoder for it.
  explicit VideoReader(std::string path);

  InputImage ReadFrame(long long frame) override;

  const std::string& path() const { return path_; }

 private:
  // The next picture into `ahead_`; false at the end of the stream.
  bool DecodeNext();
  double SecondsOf(const AVFrame& frame) const;
  void SeekBefore(double seconds);
  InputImage Convert(const AVFrame& frame);

  std::string path_;
  InputFormat format_;
  CodecContext decoder_;
  AVStream* stream_ = nullptr;
  int64_t start_pts_ = 0;  // the first picture's time stamp
  double rate_ = 30;       // pictures per second, for frame times

  Packet packet_;
  Frame held_;   // the last picture at or before the frame asked for; empty: none yet
  Frame ahead_;  // the picture after it, when decoded; empty: none
  bool ahead_valid_ = false;
  bool held_valid_ = false;
  bool input_done_ = false;   // every packet sent to the decoder
  bool output_done_ = false;  // and every picture taken out
  double last_seconds_ = -1;  // the time of the last picture decoded, for those with none

  std::unique_ptr<YuvToRgb> yuv_;  // for YUV pictures; else:
  Scaler scaler_;   // its slices on threads of its own
  Frame packed_;    // the picture as packed RGBA, from the scaler
  int scaler_format_ = -1;  // what scaler_ converts from
  int scaler_width_ = 0, scaler_height_ = 0;
  bool wide_ = false;  // converted through 16 bits per channel rather than 8
};

}  // namespace undulor_render

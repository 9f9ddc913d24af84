// A video file written with libavcodec, a frame at a time in order, on the codec's own
// threads, with an optional copy of another file's sound. The file is the tool's own
// (media_file.h): written under a temporary name, it takes its own name only once
// complete.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hostsim/numbers.h"
#include "tools/undulor_render/common/av_handles.h"
#include "tools/undulor_render/common/colour_spaces.h"
#include "tools/undulor_render/footage/footage.h"
#include "tools/undulor_render/footage/image_io.h"
#include "tools/undulor_render/output/image_writer.h"
#include "tools/undulor_render/output/media_file.h"
#include "tools/undulor_render/output/video_codec.h"

namespace undulor_render {

class SoundCopy;

struct VideoSettings {
  int width = 0, height = 0;
  hostsim::Ratio frame_rate{30, 1};
  hostsim::Ratio pixel_aspect{1, 1};
  VideoCodec codec = VideoCodec::kH264;
  // The frames' depth: FFV1 keeps more than 8 bits as 16; ProRes is 10-bit and H.264
  // 8-bit whatever it is.
  int bits = 8;
  // Write the alpha channel where the codec keeps it. Frames written without one are
  // shown over black (their colour multiplied by their alpha).
  bool alpha = true;
  // How the frames' values are coded, as the file is tagged: their primaries and
  // transfer, and the matrix of a YUV codec (FFV1 is RGB whatever it says).
  VideoColour colour{AVCOL_PRI_BT709, AVCOL_TRC_BT709, AVCOL_SPC_BT709};
  // A file whose main sound is copied in, untouched; empty for none. Its time
  // `audio_start` (seconds) is the video's first frame; sound past the last frame is
  // left out.
  std::string audio_from;
  double audio_start = 0;
  // An interlaced source's field order, kept: the frames are coded as two fields where
  // the codec can (H.264, ProRes) and the stream is tagged with it.
  FieldOrder field_order = FieldOrder::kUnknown;
  // The first frame's timecode, "hh:mm:ss:ff"; empty for none.
  std::string timecode;
};

class VideoWriter {
 public:
  // Opens the encoder and the file and writes the container's header. Throws a failure
  // (or a usage error for settings the codec refuses) naming the file.
  VideoWriter(std::string path, const VideoSettings& settings);
  // Without Finish, or after a failure: the partial file is removed.
  ~VideoWriter();
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // A frame converted into the codec's format: the Prepare calls may run on several
  // threads at once, ahead of the frames before theirs, and Send takes their frames in
  // order. The Write calls are the two in one.
  //
  // Float RGBA in unit scale with straight colour, a row at a time; rows are asked for
  // on several threads at once.
  Frame PrepareRows(const RowSource& rows);
  // 8-bit ARGB with straight colour, as the host's 8-bit worlds hold it, rows `stride`
  // bytes apart: converted for the codec straight from those bytes.
  Frame PrepareArgb8(const uint8_t* argb, ptrdiff_t stride);
  // The same of 16-bit ARGB from 0 to 32768, as the host's 16-bit worlds hold it.
  Frame PrepareArgb16(const uint16_t* argb, ptrdiff_t stride);
  // The next frame, a prepared one.
  void Send(Frame prepared);

  void WriteFrame(const RowSource& rows) { Send(PrepareRows(rows)); }
  // From width x height x 4 floats, rows one after another.
  void WriteFrame(const float* rgba);
  void WriteArgb8(const uint8_t* argb, ptrdiff_t stride) { Send(PrepareArgb8(argb, stride)); }
  void WriteArgb16(const uint16_t* argb, ptrdiff_t stride) { Send(PrepareArgb16(argb, stride)); }
  // Drains the encoder, copies the rest of the sound, writes the trailer and gives the
  // file its name, calling `committed` at once after. Throws a failure when any of it
  // fails; the file is then removed. Once only: a render's end or a stop's.
  void Finish(const std::function<void()>& committed = {});

  long long frames_written() const { return frames_; }
  bool finished() const { return finished_; }  // Finish was called
  bool complete() const { return complete_; }  // and the file has its name
  const std::string& path() const { return path_; }
  // The pixel format the codec is fed ("yuv420p", "yuva444p10le" ...).
  const char* pixel_format_name() const;

 private:
  Scaler MakeScaler(int from) const;  // from an AVPixelFormat to the codec's
  // A frame of the codec's format that the encoder holds no longer, to be filled.
  Frame NextFrame();
  // A frame as the scaler takes it (packed RGBA of 8 bits or planar GBRA of 16).
  Frame NextPacked();
  // `source`, of the pixel format `from`, converted into a frame of the codec's, on a
  // scaler no other thread uses meanwhile.
  Frame Convert(int from, const AVFrame& source);
  void ThrowIfFinished() const;
  void Encode(const AVFrame* frame);  // nullptr drains
  [[noreturn]] void Fail(const std::string& what, int err) const;

  std::string path_;
  VideoSettings settings_;
  std::unique_ptr<MediaFile> file_;  // first: freed after what writes into it
  CodecContext encoder_;
  AVStream* stream_ = nullptr;
  std::unique_ptr<SoundCopy> sound_;
  // What the Prepare calls share, on several threads: scalers not in use, by the pixel
  // format they convert from; and frames used again once the encoder's threads have let
  // them go (a new one for each frame would be fresh memory to fault in, frame after
  // frame): those sent, and those free to fill.
  std::mutex pool_mutex_;
  std::vector<std::pair<int, Scaler>> idle_scalers_;
  std::vector<Frame> sent_frames_, free_frames_, free_packed_;
  Packet packet_;
  bool wide_ = false;           // packed as 16-bit planar GBRA rather than 8-bit RGBA
  bool direct_ = false;         // packed straight into the codec's frame: no scaler
  float white_ = 255;           // what 1.0 of colour is packed as for the scaler
  bool premultiply_ = false;    // no alpha kept: colour over black
  AVPixelFormat packed_format_ = AV_PIX_FMT_NONE;  // what the scaler takes; none if direct_
  long long frames_ = 0;
  std::atomic<bool> finished_{false};  // the Prepare calls look, on other threads
  bool complete_ = false;
};

}  // namespace undulor_render

// The pictures of a video file's main stream, decoded in the order they are shown, each
// with the time it is shown at on the file's clock. Times come from the decoder's best
// guess of each picture's presentation time: a container that stores decoding times
// only (AVI) or leaves some pictures without one (MPEG program streams) still gives
// each picture its place.
#pragma once

#include <string>

#include "tools/undulor_render/common/av_handles.h"

namespace undulor_render {

struct Picture {
  Frame frame;          // empty until a picture is decoded into it
  double seconds = 0;   // when it is shown, on the file's clock
  double duration = 0;  // for how long, as its packet says (or a frame at the stated rate)
};

class PictureStream {
 public:
  // Opens the container at its start and a decoder for its main video stream: the one
  // that reads the stream's alpha when the container says it has one (VP8 and VP9 in
  // WebM), on the codec's own threads. Throws a failure naming the file.
  explicit PictureStream(std::string path);

  // The next picture; false at the end of the stream.
  bool Next(Picture& picture);
  // Back to the first picture. A seek to the start is not trusted for this: without an
  // index, MPEG transport and program streams land on the second key frame.
  void Rewind();
  // To a key frame at or before `seconds`, as the container finds one; false when it
  // cannot seek. The pictures that follow may still start after `seconds`.
  bool SeekBefore(double seconds);

  // The end of the last picture (its time and its duration), found by decoding from a
  // key frame near the end the container states, or from the start when that finds
  // none. Leaves the stream at its end. Negative for a stream with no picture.
  double EndOfLastPicture();

  const AVFormatContext& format() const { return *format_; }
  const AVStream& stream() const { return *stream_; }
  // The rate the file states for its pictures, or none (0/1).
  AVRational stated_rate() const { return stated_rate_; }
  const std::string& path() const { return path_; }

 private:
  void Open();
  bool Receive(Picture& picture);  // from the decoder, feeding it packets as it asks

  std::string path_;
  InputFormat format_;
  AVStream* stream_ = nullptr;
  CodecContext decoder_;
  Packet packet_;
  bool pending_ = false;  // packet_ holds one read and not yet taken by the decoder
  AVRational stated_rate_{0, 1};
  bool input_done_ = false;  // every packet sent to the decoder
  bool after_jump_ = true;   // no good picture since the start or a seek
  bool from_start_ = true;   // decoding from the start, not from a seek
  bool have_last_ = false;   // last_end_ holds the end of the last picture
  double last_seconds_ = 0, last_end_ = 0;
};

}  // namespace undulor_render

#include "tools/undulor_render/footage/picture_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

extern "C" {
#include <libavutil/dict.h>
}

#include "tools/undulor_render/common/tool_error.h"

namespace undulor_render {

namespace {

// WebM keeps VP8 and VP9 alpha beside the pictures, as side data that FFmpeg's own
// decoders pass over and libvpx's read.
const AVCodec* DecoderFor(const AVStream& stream) {
  const AVDictionaryEntry* alpha = av_dict_get(stream.metadata, "alpha_mode", nullptr, 0);
  if (!alpha || std::strcmp(alpha->value, "1") != 0) return nullptr;
  switch (stream.codecpar->codec_id) {
    case AV_CODEC_ID_VP9:
      return avcodec_find_decoder_by_name("libvpx-vp9");
    case AV_CODEC_ID_VP8:
      return avcodec_find_decoder_by_name("libvpx");
    default:
      return nullptr;
  }
}

// Decoding from a key frame just before the stated end finds the last pictures; further
// back for a container whose seek lands late, then from the start.
constexpr double kTailSeconds[] = {0.5, 5, 30};

}  // namespace

PictureStream::PictureStream(std::string path) : path_(std::move(path)) { Open(); }

void PictureStream::Open() {
  format_ = OpenInput(path_, "input");
  const int index = av_find_best_stream(format_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0) throw Failure("input " + path_ + " holds no video stream");
  stream_ = format_->streams[index];
  for (unsigned i = 0; i < format_->nb_streams; ++i) {
    if (static_cast<int>(i) != index) format_->streams[i]->discard = AVDISCARD_ALL;
  }
  if (decoder_) {
    avcodec_flush_buffers(decoder_.get());  // the same stream, opened again
  } else {
    decoder_ = OpenDecoder(*stream_, path_, "input", DecoderFor(*stream_));
  }
  stated_rate_ = av_guess_frame_rate(format_.get(), stream_, nullptr);
  if (stated_rate_.num <= 0 || stated_rate_.den <= 0) stated_rate_ = AVRational{0, 1};
  if (!packet_) packet_ = NewPacket();
  av_packet_unref(packet_.get());
  pending_ = false;
  input_done_ = false;
  after_jump_ = true;
  from_start_ = true;
  have_last_ = false;
}

void PictureStream::Rewind() { Open(); }

bool PictureStream::SeekBefore(double seconds) {
  const double unit = av_q2d(stream_->time_base);
  const auto target = static_cast<int64_t>(std::floor(seconds / unit));
  if (av_seek_frame(format_.get(), stream_->index, target, AVSEEK_FLAG_BACKWARD) < 0) return false;
  avcodec_flush_buffers(decoder_.get());
  av_packet_unref(packet_.get());
  pending_ = false;
  input_done_ = false;
  after_jump_ = true;
  from_start_ = false;
  have_last_ = false;
  return true;
}

bool PictureStream::Receive(Picture& picture) {
  if (!picture.frame) picture.frame = NewFrame();
  AVCodecContext* decoder = decoder_.get();
  while (true) {
    const int got = avcodec_receive_frame(decoder, picture.frame.get());
    if (got >= 0) return true;
    if (got == AVERROR_EOF) return false;
    if (got != AVERROR(EAGAIN)) {
      throw Failure("cannot read input " + path_ + ": cannot decode: " + AvError(got));
    }
    if (input_done_) return false;  // a decoder that neither gives nor asks: nothing comes
    if (!pending_) {
      const int read = av_read_frame(format_.get(), packet_.get());
      if (read == AVERROR_EOF) {
        input_done_ = true;
        avcodec_send_packet(decoder, nullptr);  // drains the pictures it holds
        continue;
      }
      if (read < 0) throw Failure("cannot read input " + path_ + ": " + AvError(read));
      if (packet_->stream_index != stream_->index) {
        av_packet_unref(packet_.get());
        continue;
      }
      pending_ = true;
    }
    const int sent = avcodec_send_packet(decoder, packet_.get());
    if (sent == AVERROR(EAGAIN)) continue;  // sent again once the decoder gives a picture
    pending_ = false;
    av_packet_unref(packet_.get());
    if (sent < 0) throw Failure("cannot read input " + path_ + ": cannot decode: " + AvError(sent));
  }
}

bool PictureStream::Next(Picture& picture) {
  const double unit = av_q2d(stream_->time_base);
  while (Receive(picture)) {
    const AVFrame& f = *picture.frame;
    // What a decoder makes of pictures whose references a seek skipped.
    if (after_jump_ && (f.flags & AV_FRAME_FLAG_CORRUPT)) continue;
    double duration = f.pkt_duration > 0 ? double(f.pkt_duration) * unit : 0;
    if (!(duration > 0))
      duration = stated_rate_.num > 0 ? av_q2d(av_inv_q(stated_rate_)) : 1.0 / 30;
    const bool stamped = f.best_effort_timestamp != AV_NOPTS_VALUE;
    const double stamp = stamped ? double(f.best_effort_timestamp) * unit : 0;
    double seconds = stamp;
    if (have_last_ && (!stamped || stamp <= last_seconds_)) {
      seconds = last_end_;  // shown after the one before it, whatever its stamp says
    } else if (!stamped) {
      // The first picture after a seek, with no time of its own, cannot be placed.
      if (!from_start_) continue;
      seconds = stream_->start_time != AV_NOPTS_VALUE ? double(stream_->start_time) * unit : 0;
    }
    after_jump_ = false;
    have_last_ = true;
    last_seconds_ = seconds;
    last_end_ = seconds + duration;
    picture.seconds = seconds;
    picture.duration = duration;
    return true;
  }
  return false;
}

double PictureStream::EndOfLastPicture() {
  double stated = NAN;
  if (format_->duration > 0) {
    const int64_t start = format_->start_time != AV_NOPTS_VALUE ? format_->start_time : 0;
    stated = double(start + format_->duration) / AV_TIME_BASE;
  }
  Picture picture;
  auto end_of_rest = [&] {
    double end = -1;
    while (Next(picture)) end = std::max(end, picture.seconds + picture.duration);
    return end;
  };
  if (std::isfinite(stated)) {
    for (double back : kTailSeconds) {
      if (!SeekBefore(stated - back)) break;
      const double end = end_of_rest();
      if (end >= 0) return end;
    }
  }
  Rewind();
  return end_of_rest();
}

}  // namespace undulor_render

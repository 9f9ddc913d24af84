#include "tools/undulor_render/footage/video_reader.h"

#include <cmath>
#include <new>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "tools/undulor_render/common/tool_error.h"

namespace undulor_render {

namespace {

int BitsOf(const AVPixFmtDescriptor& desc) {
  if (desc.flags & AV_PIX_FMT_FLAG_FLOAT) return 32;
  return desc.comp[0].depth <= 8 ? 8 : 16;
}

// Unit-scale floats from 8 or 16-bit RGBA rows.
template <class T>
void ToFloat(const uint8_t* src, int stride, int width, int height, float max, float* dst) {
  const float scale = 1.0f / max;
  for (int y = 0; y < height; ++y) {
    const T* row = reinterpret_cast<const T*>(src + ptrdiff_t(y) * stride);
    float* out = dst + size_t(y) * size_t(width) * 4;
    for (size_t i = 0; i < size_t(width) * 4; ++i) out[i] = float(row[i]) * scale;
  }
}

}  // namespace

VideoReader::VideoReader(std::string path) : path_(std::move(path)) {
  format_ = OpenInput(path_, "input");
  const int index = av_find_best_stream(format_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0) throw Failure("input " + path_ + " holds no video stream");
  stream_ = format_->streams[index];
  for (unsigned i = 0; i < format_->nb_streams; ++i) {
    if (static_cast<int>(i) != index) format_->streams[i]->discard = AVDISCARD_ALL;
  }
  decoder_ = OpenDecoder(*stream_, path_, "input");
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(decoder_->pix_fmt);
  if (!desc || decoder_->width <= 0 || decoder_->height <= 0) {
    throw Failure("input " + path_ + ": its video stream states no picture size or format");
  }

  info_.kind = FootageKind::kVideo;
  info_.width = decoder_->width;
  info_.height = decoder_->height;
  info_.bits = BitsOf(*desc);
  info_.has_alpha = (desc->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
  info_.metadata.video_colour = StreamColour(*stream_->codecpar, path_);
  info_.metadata.colour_space = NameOfVideoColour(info_.metadata.video_colour);
  info_.has_audio =
      av_find_best_stream(format_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
  const AVRational aspect = av_guess_sample_aspect_ratio(format_.get(), stream_, nullptr);
  if (aspect.num > 0 && aspect.den > 0) {
    info_.pixel_aspect = {static_cast<uint32_t>(aspect.num), static_cast<uint32_t>(aspect.den)};
  }
  const AVRational rate = av_guess_frame_rate(format_.get(), stream_, nullptr);
  if (rate.num > 0 && rate.den > 0) {
    info_.frame_rate =
        hostsim::Ratio{static_cast<uint32_t>(rate.num), static_cast<uint32_t>(rate.den)};
    rate_ = av_q2d(rate);
  }
  start_pts_ = stream_->start_time != AV_NOPTS_VALUE ? stream_->start_time : 0;

  packet_ = NewPacket();
  held_ = NewFrame();
  ahead_ = NewFrame();

  // A container that does not state its frame count has its packets counted, one a
  // picture: no picture is decoded for it.
  info_.frame_count = stream_->nb_frames;
  if (info_.frame_count <= 0) {
    long long count = 0;
    int err = 0;
    while ((err = av_read_frame(format_.get(), packet_.get())) >= 0) {
      if (packet_->stream_index == index) ++count;
      av_packet_unref(packet_.get());
    }
    if (err != AVERROR_EOF) throw Failure("cannot read input " + path_ + ": " + AvError(err));
    info_.frame_count = count;
    SeekBefore(0);
  }
  if (info_.frame_count <= 0) throw Failure("input " + path_ + " holds no video frames");
}

double VideoReader::SecondsOf(const AVFrame& frame) const {
  if (frame.best_effort_timestamp == AV_NOPTS_VALUE) return last_seconds_ + 1.0 / rate_;
  return double(frame.best_effort_timestamp - start_pts_) * av_q2d(stream_->time_base);
}

void VideoReader::SeekBefore(double seconds) {
  const int64_t target =
      start_pts_ + static_cast<int64_t>(std::floor(seconds / av_q2d(stream_->time_base)));
  int err = av_seek_frame(format_.get(), stream_->index, target, AVSEEK_FLAG_BACKWARD);
  if (err < 0 && seconds > 0) {
    err = av_seek_frame(format_.get(), stream_->index, start_pts_, AVSEEK_FLAG_BACKWARD);
  }
  if (err < 0) throw Failure("cannot read input " + path_ + ": cannot seek: " + AvError(err));
  avcodec_flush_buffers(decoder_.get());
  held_valid_ = ahead_valid_ = false;
  input_done_ = output_done_ = false;
  last_seconds_ = -1;
}

bool VideoReader::DecodeNext() {
  while (!output_done_) {
    const int got = avcodec_receive_frame(decoder_.get(), ahead_.get());
    if (got >= 0) {
      ahead_valid_ = true;
      last_seconds_ = SecondsOf(*ahead_);
      return true;
    }
    if (got == AVERROR_EOF) {
      output_done_ = true;
      break;
    }
    if (got != AVERROR(EAGAIN)) {
      throw Failure("cannot read input " + path_ + ": cannot decode: " + AvError(got));
    }
    if (input_done_) {
      output_done_ = true;  // a decoder that neither gives nor asks: nothing more comes
      break;
    }
    const int read = av_read_frame(format_.get(), packet_.get());
    if (read == AVERROR_EOF) {
      input_done_ = true;
      avcodec_send_packet(decoder_.get(), nullptr);  // drains the pictures it holds
      continue;
    }
    if (read < 0) throw Failure("cannot read input " + path_ + ": " + AvError(read));
    if (packet_->stream_index == stream_->index) {
      const int sent = avcodec_send_packet(decoder_.get(), packet_.get());
      if (sent < 0 && sent != AVERROR(EAGAIN)) {
        av_packet_unref(packet_.get());
        throw Failure("cannot read input " + path_ + ": cannot decode: " + AvError(sent));
      }
    }
    av_packet_unref(packet_.get());
  }
  return false;
}

InputImage VideoReader::ReadFrame(long long frame) {
  if (frame < 0 || frame >= info_.frame_count) {
    throw Failure("input " + path_ + " has no frame " + std::to_string(frame) + " (frames 0-" +
                  std::to_string(info_.frame_count - 1) + ")");
  }
  // A picture belongs to the frame it is nearest to at or after its own time.
  const double wanted = double(frame) / rate_;
  const double tolerance = 0.5 / rate_;
  const bool behind = held_valid_ && SecondsOf(*held_) > wanted + tolerance;
  const bool far_ahead = held_valid_ && wanted - SecondsOf(*held_) > 4.0;
  if (behind || far_ahead) SeekBefore(wanted);

  for (int attempt = 0;; ++attempt) {
    while (true) {
      if (!ahead_valid_ && !DecodeNext()) break;
      if (SecondsOf(*ahead_) > wanted + tolerance) break;
      std::swap(held_, ahead_);
      held_valid_ = true;
      ahead_valid_ = false;
    }
    if (held_valid_) break;
    // A seek that landed after the frame: from the start, the slow and sure way.
    if (attempt == 0 && wanted > 0) {
      SeekBefore(0);
      continue;
    }
    // The frame is before the first picture: the first picture stands for it.
    if (!ahead_valid_) throw Failure("cannot read input " + path_ + ": it holds no pictures");
    std::swap(held_, ahead_);
    held_valid_ = true;
    ahead_valid_ = false;
    break;
  }
  return Convert(*held_);
}

InputImage VideoReader::Convert(const AVFrame& picture) {
  if (picture.width != info_.width || picture.height != info_.height) {
    throw Failure("input " + path_ + ": a picture of " + std::to_string(picture.width) + "x" +
                  std::to_string(picture.height) + " in a stream of " +
                  std::to_string(info_.width) + "x" + std::to_string(info_.height));
  }
  const auto source = static_cast<AVPixelFormat>(picture.format);
  if ((!scaler_ && !yuv_) || picture.format != scaler_format_ || picture.width != scaler_width_ ||
      picture.height != scaler_height_) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(source);
    if (!desc) throw Failure("input " + path_ + ": a picture of no known pixel format");
    yuv_.reset();
    scaler_.reset();
    if (!(desc->flags & AV_PIX_FMT_FLAG_RGB) && desc->nb_components >= 3) {
      yuv_ = std::make_unique<YuvToRgb>(source, picture.width, picture.height, path_);
    } else {
      wide_ = desc->comp[0].depth > 8 || (desc->flags & AV_PIX_FMT_FLAG_FLOAT);
      const AVPixelFormat packed = wide_ ? AV_PIX_FMT_RGBA64 : AV_PIX_FMT_RGBA;
      scaler_ = NewScaler(picture.width, picture.height, source, packed,
                          SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT);
      if (!scaler_) {
        throw Failure("input " + path_ + ": no conversion to RGBA from " +
                      std::string(av_get_pix_fmt_name(source)));
      }
      packed_ = NewFrame();
      packed_->format = packed;
      packed_->width = picture.width;
      packed_->height = picture.height;
      if (av_frame_get_buffer(packed_.get(), 0) < 0) throw std::bad_alloc();
    }
    scaler_format_ = picture.format;
    scaler_width_ = picture.width;
    scaler_height_ = picture.height;
  }

  const int width = picture.width, height = picture.height;
  InputImage image;
  image.bits = info_.bits;
  image.rgba.reset(OIIO::ImageSpec(width, height, 4, OIIO::TypeDesc::FLOAT));
  float* out = static_cast<float*>(image.rgba.localpixels());
  if (yuv_) {
    // A picture that states its own matrix is decoded by it; else by the stream's.
    const AVColorSpace matrix =
        DecodesMatrix(picture.colorspace) ? picture.colorspace : info_.metadata.video_colour.matrix;
    const bool full_range = picture.color_range == AVCOL_RANGE_JPEG ||
                            source == AV_PIX_FMT_YUVJ420P || source == AV_PIX_FMT_YUVJ422P ||
                            source == AV_PIX_FMT_YUVJ444P;
    yuv_->Convert(picture, matrix, full_range, out);
    return image;
  }
  const int err = sws_scale_frame(scaler_.get(), packed_.get(), &picture);
  if (err < 0) {
    throw Failure("cannot read input " + path_ + ": cannot convert a picture to RGBA: " +
                  AvError(err));
  }
  if (wide_) {
    ToFloat<uint16_t>(packed_->data[0], packed_->linesize[0], width, height, 65535.0f, out);
  } else {
    ToFloat<uint8_t>(packed_->data[0], packed_->linesize[0], width, height, 255.0f, out);
  }
  return image;
}

}  // namespace undulor_render

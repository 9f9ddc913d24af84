#include "tools/undulor_render/output/video_writer.h"

#include <OpenImageIO/parallel.h>

#include <algorithm>
#include <cstring>
#include <new>

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/pixdesc.h>
}

#include "tools/undulor_render/common/tool_error.h"
#include "tools/undulor_render/output/sound_copy.h"

namespace undulor_render {

namespace {

// What a failure while the file is finished says: a full disk often shows only then,
// once the muxer writes what it has held back.
constexpr const char* kFinishing = "cannot finish the file (its last frames and index)";

struct Dictionary {
  AVDictionary* d = nullptr;
  ~Dictionary() { av_dict_free(&d); }
  void Set(const char* key, const char* value) { av_dict_set(&d, key, value, 0); }
};

AVPixelFormat PixelFormatFor(const VideoSettings& s) {
  switch (s.codec) {
    case VideoCodec::kH264:
      return AV_PIX_FMT_YUV420P;
    case VideoCodec::kProRes4444:
      return s.alpha ? AV_PIX_FMT_YUVA444P10LE : AV_PIX_FMT_YUV444P10LE;
    case VideoCodec::kFfv1:
      if (s.bits <= 8) return s.alpha ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR0;
      return s.alpha ? AV_PIX_FMT_GBRAP16LE : AV_PIX_FMT_GBRP16LE;
  }
  return AV_PIX_FMT_NONE;
}

// A unit-scale value to an integer of `max`, rounded and clamped.
template <class T>
T ToInteger(float v, float max) {
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return static_cast<T>(max);
  return static_cast<T>(v * max + 0.5f);
}

// Colour's 1.0 is `white`, alpha's `max`.
template <class T>
void PackRow(const float* src, int width, bool premultiply, float white, float max, T* dst) {
  for (int x = 0; x < width; ++x, src += 4, dst += 4) {
    const float a = premultiply ? std::min(std::max(src[3], 0.0f), 1.0f) : 1.0f;
    dst[0] = ToInteger<T>(src[0] * a, white);
    dst[1] = ToInteger<T>(src[1] * a, white);
    dst[2] = ToInteger<T>(src[2] * a, white);
    dst[3] = premultiply ? static_cast<T>(max) : ToInteger<T>(src[3], max);
  }
}

// The same into the planes of a 16-bit planar frame (G, B, R, and A when it has four),
// alpha's 1.0 65535: the scaler reads planar 16-bit pixels several times faster than
// packed ones.
void PackPlanarRow(const float* src, int width, bool premultiply, float white, AVFrame& frame,
                   int y) {
  uint16_t* plane[4] = {};
  const int planes = frame.data[3] ? 4 : 3;
  for (int p = 0; p < planes; ++p) {
    plane[p] = reinterpret_cast<uint16_t*>(frame.data[p] + ptrdiff_t(y) * frame.linesize[p]);
  }
  constexpr float kMax = 65535.0f;
  for (int x = 0; x < width; ++x, src += 4) {
    const float a = premultiply ? std::min(std::max(src[3], 0.0f), 1.0f) : 1.0f;
    plane[0][x] = ToInteger<uint16_t>(src[1] * a, white);
    plane[1][x] = ToInteger<uint16_t>(src[2] * a, white);
    plane[2][x] = ToInteger<uint16_t>(src[0] * a, white);
    if (planes == 4) plane[3][x] = premultiply ? uint16_t(kMax) : ToInteger<uint16_t>(src[3], kMax);
  }
}

// A host's 16-bit value (0 to 32768) as 0 to `max` (65535, 65280 or 255), rounded; and
// the same multiplied by alpha (0 to 32768), for colour over black. Values past 32768
// are taken as 32768.
inline uint32_t Rescale(uint32_t v, uint32_t max) {
  return v >= 32768 ? max : (v * max + 16384u) >> 15;
}
// In float, which the compiler runs several pixels at a time: the product's rounding
// is far below a step of the result.
inline uint32_t RescaleOver(uint32_t v, uint32_t a, float max) {
  const float scale = max / (32768.0f * 32768.0f);
  return static_cast<uint32_t>(float(std::min(v, 32768u)) * float(std::min(a, 32768u)) * scale +
                               0.5f);
}

// A row of 16-bit ARGB as 8-bit RGBA, for a codec of 8 bits: the float rows' rounding,
// in whole numbers.
void PackArgb16RowTo8(const uint16_t* argb, int width, bool premultiply, uint8_t* rgba) {
  for (int x = 0; x < width; ++x, argb += 4, rgba += 4) {
    const uint32_t a = argb[0];
    for (int c = 0; c < 3; ++c) {
      rgba[c] = static_cast<uint8_t>(premultiply ? RescaleOver(argb[c + 1], a, 255.0f)
                                                 : Rescale(argb[c + 1], 255));
    }
    rgba[3] = static_cast<uint8_t>(premultiply ? 255 : Rescale(a, 255));
  }
}

// A row of 16-bit ARGB into the planes of a 16-bit planar frame (G, B, R, and A when it
// has four), colour's 1.0 `white` and alpha's 65535, in whole numbers: no float between.
void PackArgb16Row(const uint16_t* argb, int width, bool premultiply, uint32_t white,
                   AVFrame& frame, int y) {
  uint16_t* plane[4] = {};
  const int planes = frame.data[3] ? 4 : 3;
  for (int p = 0; p < planes; ++p) {
    plane[p] = reinterpret_cast<uint16_t*>(frame.data[p] + ptrdiff_t(y) * frame.linesize[p]);
  }
  for (int x = 0; x < width; ++x, argb += 4) {
    const uint32_t a = argb[0];
    if (premultiply) {
      plane[0][x] = static_cast<uint16_t>(RescaleOver(argb[2], a, float(white)));
      plane[1][x] = static_cast<uint16_t>(RescaleOver(argb[3], a, float(white)));
      plane[2][x] = static_cast<uint16_t>(RescaleOver(argb[1], a, float(white)));
      if (planes == 4) plane[3][x] = 65535;
    } else {
      plane[0][x] = static_cast<uint16_t>(Rescale(argb[2], white));
      plane[1][x] = static_cast<uint16_t>(Rescale(argb[3], white));
      plane[2][x] = static_cast<uint16_t>(Rescale(argb[1], white));
      if (planes == 4) plane[3][x] = static_cast<uint16_t>(Rescale(a, 65535));
    }
  }
}

bool IsQuickTimeFamily(const AVOutputFormat* f) {
  return std::strcmp(f->name, "mov") == 0 || std::strcmp(f->name, "mp4") == 0 ||
         std::strcmp(f->name, "ipod") == 0;
}

}  // namespace

VideoWriter::VideoWriter(std::string path, const VideoSettings& settings)
    : path_(std::move(path)), settings_(settings) {
  const VideoSettings& s = settings_;
  if (s.width <= 0 || s.height <= 0) {
    throw UsageError("cannot write " + path_ + ": no frame size given");
  }
  if (s.codec == VideoCodec::kH264 && (s.width % 2 || s.height % 2)) {
    throw UsageError("cannot write " + path_ + ": H.264 at 4:2:0 needs an even width and height, not " +
                     std::to_string(s.width) + "x" + std::to_string(s.height));
  }
  settings_.alpha = s.alpha && CodecKeepsAlpha(s.codec);
  premultiply_ = !settings_.alpha;

  const AVOutputFormat* container = av_guess_format(nullptr, path_.c_str(), nullptr);
  if (!container) throw UsageError("cannot write " + path_ + ": no video container goes by that name");
  file_ = std::make_unique<MediaFile>(path_, container);
  AVFormatContext* format = file_->get();

  const char* encoder_name = s.codec == VideoCodec::kH264        ? "libx264"
                             : s.codec == VideoCodec::kProRes4444 ? "prores_ks"
                                                                  : "ffv1";
  const AVCodec* codec = avcodec_find_encoder_by_name(encoder_name);
  if (!codec) throw Failure("cannot write " + path_ + ": this FFmpeg has no " + encoder_name + " encoder");
  encoder_.reset(avcodec_alloc_context3(codec));
  if (!encoder_) throw std::bad_alloc();
  AVCodecContext& e = *encoder_;
  e.width = s.width;
  e.height = s.height;
  e.pix_fmt = PixelFormatFor(settings_);
  e.framerate = AVRational{static_cast<int>(s.frame_rate.num), static_cast<int>(s.frame_rate.den)};
  e.time_base = av_inv_q(e.framerate);
  e.sample_aspect_ratio =
      AVRational{static_cast<int>(s.pixel_aspect.num), static_cast<int>(s.pixel_aspect.den)};
  const bool rgb = s.codec == VideoCodec::kFfv1;
  e.color_primaries = s.colour.primaries;
  e.color_trc = s.colour.transfer;
  e.colorspace = rgb ? AVCOL_SPC_RGB : s.colour.matrix;
  e.color_range = rgb ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
  const bool interlaced =
      s.field_order == FieldOrder::kTopFirst || s.field_order == FieldOrder::kBottomFirst;
  if (interlaced) {
    e.field_order = s.field_order == FieldOrder::kTopFirst ? AV_FIELD_TT : AV_FIELD_BB;
    e.flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
  } else if (s.field_order == FieldOrder::kProgressive) {
    e.field_order = AV_FIELD_PROGRESSIVE;
  }
  e.thread_count = 0;  // the codec's own threads, as many as it finds useful
  e.thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  if (format->oformat->flags & AVFMT_GLOBALHEADER) e.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

  Dictionary options;
  switch (s.codec) {
    case VideoCodec::kH264:
      options.Set("preset", "medium");
      options.Set("crf", "18");
      break;
    case VideoCodec::kProRes4444:
      options.Set("profile", "4444");
      options.Set("vendor", "apl0");
      options.Set("alpha_bits", settings_.alpha ? "16" : "0");
      break;
    case VideoCodec::kFfv1:
      options.Set("level", "3");
      options.Set("slicecrc", "1");
      // Slices are what its threads share out; a picture of a few pixels cannot be cut
      // into that many.
      if (std::min(s.width, s.height) >= 32) options.Set("slices", "16");
      break;
  }
  int err = avcodec_open2(encoder_.get(), codec, &options.d);
  if (err < 0) Fail(std::string("cannot open the ") + CodecTitle(s.codec) + " encoder", err);

  stream_ = avformat_new_stream(format, nullptr);
  if (!stream_) throw std::bad_alloc();
  err = avcodec_parameters_from_context(stream_->codecpar, encoder_.get());
  if (err < 0) Fail("cannot set up its video stream", err);
  stream_->time_base = e.time_base;
  stream_->avg_frame_rate = e.framerate;
  stream_->sample_aspect_ratio = e.sample_aspect_ratio;
  // QuickTime and MP4 make a timecode track of it, Matroska a tag.
  if (!s.timecode.empty()) av_dict_set(&stream_->metadata, "timecode", s.timecode.c_str(), 0);

  if (!s.audio_from.empty()) {
    sound_ = std::make_unique<SoundCopy>(s.audio_from, s.audio_start, format, path_);
  }

  Dictionary muxing;
  if (IsQuickTimeFamily(format->oformat)) muxing.Set("movflags", "+faststart");
  err = avformat_write_header(format, &muxing.d);
  if (err < 0) Fail("cannot write its header", err);

  // Frames reach the scaler as packed RGBA of 8 bits for 8-bit codings, and as planar
  // GBRA of 16 otherwise; a codec fed planar 16-bit RGB takes them as they are packed.
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(e.pix_fmt);
  wide_ = desc->comp[0].depth > 8;
  // swscale's range arithmetic takes 16-bit RGB's white as 255 x 256, its 8-bit ratio
  // 219/255 scaled up: 65535 would make 10-bit white 943, not 940.
  white_ = !wide_ ? 255.0f : rgb ? 65535.0f : 65280.0f;
  direct_ = e.pix_fmt == AV_PIX_FMT_GBRAP16LE || e.pix_fmt == AV_PIX_FMT_GBRP16LE;
  if (!direct_) {
    packed_format_ = wide_ ? AV_PIX_FMT_GBRAP16LE : AV_PIX_FMT_RGBA;
    // Made now, so that a conversion the scaler lacks fails before the first frame.
    idle_scalers_.emplace_back(packed_format_, MakeScaler(packed_format_));
  }
  packet_ = NewPacket();
}

VideoWriter::~VideoWriter() = default;

Frame VideoWriter::NextFrame() {
  {
    std::lock_guard<std::mutex> lock(pool_mutex_);
    for (auto it = sent_frames_.begin(); it != sent_frames_.end();) {
      if (av_frame_is_writable(it->get())) {
        free_frames_.push_back(std::move(*it));
        it = sent_frames_.erase(it);
      } else {
        ++it;
      }
    }
    if (!free_frames_.empty()) {
      Frame f = std::move(free_frames_.back());
      free_frames_.pop_back();
      return f;
    }
  }
  const AVCodecContext& e = *encoder_;
  Frame f = NewFrame();
  f->format = e.pix_fmt;
  f->width = e.width;
  f->height = e.height;
  f->color_primaries = e.color_primaries;
  f->color_trc = e.color_trc;
  f->colorspace = e.colorspace;
  f->color_range = e.color_range;
  f->sample_aspect_ratio = e.sample_aspect_ratio;
  f->interlaced_frame = settings_.field_order == FieldOrder::kTopFirst ||
                        settings_.field_order == FieldOrder::kBottomFirst;
  f->top_field_first = settings_.field_order == FieldOrder::kTopFirst;
  if (av_frame_get_buffer(f.get(), 0) < 0) throw std::bad_alloc();
  return f;
}

Frame VideoWriter::NextPacked() {
  {
    std::lock_guard<std::mutex> lock(pool_mutex_);
    if (!free_packed_.empty()) {
      Frame f = std::move(free_packed_.back());
      free_packed_.pop_back();
      return f;
    }
  }
  Frame f = NewFrame();
  f->format = packed_format_;
  f->width = settings_.width;
  f->height = settings_.height;
  if (av_frame_get_buffer(f.get(), 0) < 0) throw std::bad_alloc();
  return f;
}

Frame VideoWriter::Convert(int from, const AVFrame& source) {
  Scaler scaler;
  {
    std::lock_guard<std::mutex> lock(pool_mutex_);
    for (auto it = idle_scalers_.begin(); it != idle_scalers_.end(); ++it) {
      if (it->first == from) {
        scaler = std::move(it->second);
        idle_scalers_.erase(it);
        break;
      }
    }
  }
  if (!scaler) scaler = MakeScaler(from);
  Frame frame = NextFrame();
  const int err = sws_scale_frame(scaler.get(), frame.get(), &source);
  {
    std::lock_guard<std::mutex> lock(pool_mutex_);
    idle_scalers_.emplace_back(from, std::move(scaler));
  }
  if (err < 0) Fail(std::string("cannot convert a frame to ") + pixel_format_name(), err);
  return frame;
}

void VideoWriter::ThrowIfFinished() const {
  if (finished_) throw Failure("cannot write " + path_ + ": a frame after the last one");
}

Scaler VideoWriter::MakeScaler(int from) const {
  const AVCodecContext& e = *encoder_;
  Scaler scaler = NewScaler(e.width, e.height, static_cast<AVPixelFormat>(from), e.pix_fmt,
                            SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP);
  if (!scaler) throw Failure("cannot write " + path_ + ": no conversion to " + pixel_format_name());
  if (e.colorspace != AVCOL_SPC_RGB) {
    const int* matrix = sws_getCoefficients(e.colorspace);
    sws_setColorspaceDetails(scaler.get(), matrix, 1, matrix, 0, 0, 1 << 16, 1 << 16);
  }
  return scaler;
}

const char* VideoWriter::pixel_format_name() const {
  return av_get_pix_fmt_name(encoder_->pix_fmt);
}

void VideoWriter::Fail(const std::string& what, int err) const {
  throw Failure("cannot write " + path_ + ": " + what + ": " + AvError(err));
}

void VideoWriter::WriteFrame(const float* rgba) {
  const size_t row = size_t(settings_.width) * 4;
  WriteFrame([&](int y, float* out) {
    std::memcpy(out, rgba + size_t(y) * row, row * sizeof(float));
  });
}

Frame VideoWriter::PrepareRows(const RowSource& rows) {
  ThrowIfFinished();
  const int width = settings_.width, height = settings_.height;
  Frame target = direct_ ? NextFrame() : NextPacked();
  // Bands of rows on the image library's threads: one thread packing a large frame would
  // hold up the codec's many.
  OIIO::parallel_for_range(int64_t(0), int64_t(height), [&](int64_t y0, int64_t y1) {
    std::vector<float> row(size_t(width) * 4);
    for (int64_t y = y0; y < y1; ++y) {
      rows(int(y), row.data());
      if (wide_) {
        PackPlanarRow(row.data(), width, premultiply_, white_, *target, int(y));
      } else {
        PackRow(row.data(), width, premultiply_, white_, 255.0f,
                target->data[0] + ptrdiff_t(y) * target->linesize[0]);
      }
    }
  });
  if (direct_) return target;
  Frame frame = Convert(packed_format_, *target);
  std::lock_guard<std::mutex> lock(pool_mutex_);
  free_packed_.push_back(std::move(target));
  return frame;
}

Frame VideoWriter::PrepareArgb8(const uint8_t* argb, ptrdiff_t stride) {
  if (premultiply_) {
    // Over black first, by the general way.
    const int width = settings_.width;
    return PrepareRows([&](int y, float* row) {
      const uint8_t* p = argb + y * stride;
      for (int x = 0; x < width; ++x, p += 4) {
        row[x * 4 + 0] = p[1] / 255.0f;
        row[x * 4 + 1] = p[2] / 255.0f;
        row[x * 4 + 2] = p[3] / 255.0f;
        row[x * 4 + 3] = p[0] / 255.0f;
      }
    });
  }
  ThrowIfFinished();
  // The pixels are borrowed for the conversion alone: the encoder gets its own.
  Frame source = NewFrame();
  source->format = AV_PIX_FMT_ARGB;
  source->width = settings_.width;
  source->height = settings_.height;
  source->data[0] = const_cast<uint8_t*>(argb);
  source->linesize[0] = static_cast<int>(stride);
  return Convert(AV_PIX_FMT_ARGB, *source);
}

Frame VideoWriter::PrepareArgb16(const uint16_t* argb, ptrdiff_t stride) {
  ThrowIfFinished();
  const int width = settings_.width, height = settings_.height;
  // Into the codec's own frame, or into what the scaler takes, as PrepareRows.
  Frame target = direct_ ? NextFrame() : NextPacked();
  // Bands of rows on the image library's threads, as PrepareRows's.
  const auto* rows = reinterpret_cast<const uint8_t*>(argb);
  OIIO::parallel_for_range(int64_t(0), int64_t(height), [&](int64_t y0, int64_t y1) {
    for (int64_t y = y0; y < y1; ++y) {
      const auto* row = reinterpret_cast<const uint16_t*>(rows + y * stride);
      if (wide_) {
        PackArgb16Row(row, width, premultiply_, uint32_t(white_), *target, int(y));
      } else {
        PackArgb16RowTo8(row, width, premultiply_,
                         target->data[0] + ptrdiff_t(y) * target->linesize[0]);
      }
    }
  });
  if (direct_) return target;
  Frame frame = Convert(packed_format_, *target);
  std::lock_guard<std::mutex> lock(pool_mutex_);
  free_packed_.push_back(std::move(target));
  return frame;
}

void VideoWriter::Send(Frame prepared) {
  ThrowIfFinished();
  prepared->pts = frames_;
  Encode(prepared.get());
  {
    // The encoder may hold its pixels a while (frame threads): used again once it lets go.
    std::lock_guard<std::mutex> lock(pool_mutex_);
    sent_frames_.push_back(std::move(prepared));
  }
  ++frames_;
  if (sound_) sound_->CopyUntil(double(frames_) / settings_.frame_rate.value());
}

void VideoWriter::Encode(const AVFrame* frame) {
  // Once the last frame is in, what fails is the file's end: the frames the encoder held
  // back, not a frame after the last.
  const std::string doing = frame ? "frame " + std::to_string(frames_) : "";
  int err = avcodec_send_frame(encoder_.get(), frame);
  if (err < 0) Fail(frame ? "cannot encode " + doing : kFinishing, err);
  while (true) {
    err = avcodec_receive_packet(encoder_.get(), packet_.get());
    if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return;
    if (err < 0) Fail(frame ? "cannot encode " + doing : kFinishing, err);
    av_packet_rescale_ts(packet_.get(), encoder_->time_base, stream_->time_base);
    packet_->stream_index = stream_->index;
    err = av_interleaved_write_frame(file_->get(), packet_.get());
    if (err < 0) Fail(frame ? "cannot write " + doing : kFinishing, err);
  }
}

void VideoWriter::Finish(const std::function<void()>& committed) {
  if (finished_) return;
  finished_ = true;  // a second Finish after a failure does not try again
  Encode(nullptr);
  if (sound_) sound_->CopyUntil(double(frames_) / settings_.frame_rate.value());
  const int err = av_write_trailer(file_->get());
  if (err < 0) Fail(kFinishing, err);
  file_->Commit(kFinishing, committed);
  complete_ = true;
}

}  // namespace undulor_render

#include "tools/undulor_render/footage/video_reader.h"

#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/parallel.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

extern "C" {
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

#include "tools/undulor_render/common/tool_error.h"
#include "tools/undulor_render/footage/display_matrix.h"
#include "tools/undulor_render/footage/image_metadata.h"
#include "tools/undulor_render/footage/timecode.h"

namespace undulor_render {

namespace {

int BitsOf(const AVPixFmtDescriptor& desc) {
  if (desc.flags & AV_PIX_FMT_FLAG_FLOAT) return 32;
  return desc.comp[0].depth <= 8 ? 8 : 16;
}

// A picture coded as two fields says which is first (FFmpeg's H.264 parser tags every
// interlaced stream top first); else the container's tag, for codecs that code whole
// pictures (FFV1 in Matroska), or progressive.
FieldOrder FieldOrderOf(const AVCodecParameters& par, const AVFrame& first) {
  if (first.interlaced_frame) {
    return first.top_field_first ? FieldOrder::kTopFirst : FieldOrder::kBottomFirst;
  }
  switch (par.field_order) {
    case AV_FIELD_TT:
    case AV_FIELD_BT:
      return FieldOrder::kTopFirst;
    case AV_FIELD_BB:
    case AV_FIELD_TB:
      return FieldOrder::kBottomFirst;
    default:
      return FieldOrder::kProgressive;
  }
}

// Timestamps are trusted to a tenth of a frame: what is left past the last whole frame
// is a container's rounding, not a frame.
constexpr double kSlack = 0.1;
// A frame this many seconds past the last picture is sought rather than decoded to.
constexpr double kSeekAhead = 4.0;

// Unit-scale RGBA floats from packed 8 or 16-bit RGBA, in bands of rows on `threads` of
// the image library's (0: all).
template <class T>
void ToFloat(const AVFrame& rgba, int threads, float max, float* dst) {
  const float scale = 1.0f / max;
  const size_t values = size_t(rgba.width) * 4;
  OIIO::parallel_for_range(
      int64_t(0), int64_t(rgba.height),
      [&](int64_t y0, int64_t y1) {
        for (int64_t y = y0; y < y1; ++y) {
          const T* p = reinterpret_cast<const T*>(rgba.data[0] + ptrdiff_t(y) * rgba.linesize[0]);
          float* out = dst + size_t(y) * values;
          for (size_t i = 0; i < values; ++i) out[i] = float(p[i]) * scale;
        }
      },
      OIIO::paropt(threads));
}

}  // namespace

VideoReader::VideoReader(std::string path, std::optional<hostsim::Ratio> rate)
    : path_(std::move(path)) {
  pictures_ = std::make_unique<PictureStream>(path_);
  const AVFormatContext& format = pictures_->format();
  const AVStream& stream = pictures_->stream();
  if (!Advance()) throw Failure("input " + path_ + " holds no video frames");
  start_ = ahead_.seconds;
  const AVFrame& first = *ahead_.frame;
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(first.format));
  if (!desc || first.width <= 0 || first.height <= 0) {
    throw Failure("input " + path_ + ": its video stream states no picture size or format");
  }

  info_.kind = FootageKind::kVideo;
  size_t matrix_size = 0;
  if (const uint8_t* matrix =
          av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &matrix_size);
      matrix && matrix_size >= 9 * sizeof(int32_t)) {
    int32_t m[9];
    std::memcpy(m, matrix, sizeof m);
    orientation_ = OrientationOfDisplayMatrix(m);
    if (orientation_ == 0) {
      orientation_ = 1;
      info_.warnings.push_back(
          "input " + path_ + ": its display matrix turns its pictures " +
          std::to_string(std::lround(av_display_rotation_get(m))) +
          " degrees anticlockwise, not by quarter turns: they are read as they are stored");
    }
  }
  const bool turned = TurnsAQuarter(orientation_);
  stored_width_ = first.width;
  stored_height_ = first.height;
  info_.width = turned ? first.height : first.width;
  info_.height = turned ? first.width : first.height;
  info_.bits = BitsOf(*desc);
  info_.has_alpha = (desc->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
  info_.metadata.video_colour = StreamColour(*stream.codecpar, path_);
  info_.metadata.colour_space = NameOfVideoColour(info_.metadata.video_colour);
  info_.has_audio = av_find_best_stream(const_cast<AVFormatContext*>(&format), AVMEDIA_TYPE_AUDIO,
                                        -1, -1, nullptr, 0) >= 0;
  AVRational aspect = av_guess_sample_aspect_ratio(
      const_cast<AVFormatContext*>(&format), const_cast<AVStream*>(&stream), ahead_.frame.get());
  if (turned) std::swap(aspect.num, aspect.den);
  if (aspect.num > 0 && aspect.den > 0) {
    info_.pixel_aspect = {static_cast<uint32_t>(aspect.num), static_cast<uint32_t>(aspect.den)};
  }
  const AVRational stated = pictures_->stated_rate();
  if (stated.num > 0) {
    info_.frame_rate =
        hostsim::Ratio{static_cast<uint32_t>(stated.num), static_cast<uint32_t>(stated.den)};
  }
  rate_ = rate.value_or(info_.frame_rate.value_or(hostsim::Ratio{30, 1})).value();
  info_.field_order = FieldOrderOf(*stream.codecpar, first);
  info_.timecode = TimecodeOf(format, stream);
  info_.start_seconds = start_;

  // The clip lasts until its last picture ends: found in a reading of its own, so that
  // this one stays at the first picture.
  const double end = PictureStream(path_).EndOfLastPicture();
  const double seconds = std::max(end - start_, 0.0);
  info_.frame_count = std::max(1LL, static_cast<long long>(std::ceil(seconds * rate_ - kSlack)));

  // A header that states a length the pictures do not reach: a file cut short.
  if (format.duration > 0 && format.duration_estimation_method == AVFMT_DURATION_FROM_STREAM) {
    const double header = double(format.duration) / AV_TIME_BASE;
    if (header - seconds > 1.5 / rate_) {
      char text[128];
      std::snprintf(text, sizeof text, "%lld frames (%.2f s) of the %.2f s its header states",
                    info_.frame_count, seconds, header);
      info_.warnings.push_back("input " + path_ + " is cut short: it holds " + text);
    }
  }
}

bool VideoReader::Advance() {
  if (at_end_) return false;
  if (!pictures_->Next(ahead_)) {
    at_end_ = true;
    return false;
  }
  ahead_valid_ = true;
  return true;
}

void VideoReader::Reposition(double seconds) {
  held_valid_ = ahead_valid_ = at_end_ = false;
  // The pictures before a frame can depend on a key frame well before it.
  seeked_ = seconds - start_ > kSeekAhead / 4 && pictures_->SeekBefore(seconds);
  if (!seeked_) pictures_->Rewind();
}

InputImage VideoReader::ReadFrame(long long frame) { return Convert(PictureAt(frame), 0); }

std::function<InputImage()> VideoReader::StartRead(long long frame) {
  // The decoder's pictures are counted references: this one stays as it is while the
  // decoder goes on.
  std::shared_ptr<AVFrame> picture(av_frame_clone(&PictureAt(frame)),
                                   [](AVFrame* f) { av_frame_free(&f); });
  if (!picture) throw std::bad_alloc();
  return [this, picture] { return Convert(*picture, 1); };
}

const AVFrame& VideoReader::PictureAt(long long frame) {
  if (frame < 0 || frame >= info_.frame_count) {
    throw Failure("input " + path_ + " has no frame " + std::to_string(frame) + " (frames 0-" +
                  std::to_string(info_.frame_count - 1) + ")");
  }
  // The picture shown at the frame's time; a little slack for times the container
  // rounded (Matroska's milliseconds).
  const double wanted = start_ + double(frame) / rate_;
  const auto shown = [&](const Picture& p) { return p.seconds <= wanted + kSlack / rate_; };
  if (held_valid_ && !shown(held_)) {
    Reposition(wanted);
  } else if (held_valid_ && wanted - held_.seconds > kSeekAhead &&
             (!ahead_valid_ || shown(ahead_))) {
    Reposition(wanted);
  }

  while (true) {
    while ((ahead_valid_ || Advance()) && shown(ahead_)) {
      std::swap(held_, ahead_);
      held_valid_ = true;
      ahead_valid_ = false;
    }
    if (held_valid_) break;
    // A seek that landed after the frame: from the start, the slow and sure way.
    if (seeked_) {
      Reposition(start_);
      continue;
    }
    // Before the first picture (within the slack): the first picture stands for it.
    if (!ahead_valid_) throw Failure("cannot read input " + path_ + ": it holds no pictures");
    std::swap(held_, ahead_);
    held_valid_ = true;
    ahead_valid_ = false;
    break;
  }
  return *held_.frame;
}

// A conversion to RGBA for one pixel format and size, used by one thread at a time: YUV
// by the standards' equations, RGB through the scaler.
struct VideoReader::Converter {
  std::unique_ptr<YuvToRgb> yuv;                         // for YUV pictures; else:
  Scaler scaler;                                         // its slices on `threads`
  Frame rgb;                                             // the picture as packed RGBA
  int format = -1, width = 0, height = 0, threads = -1;  // what it converts, and on what
  bool wide = false;                                     // 16 bits per channel rather than 8
};

VideoReader::~VideoReader() = default;

InputImage VideoReader::Convert(const AVFrame& picture, int threads) {
  if (picture.width != stored_width_ || picture.height != stored_height_) {
    throw Failure("input " + path_ + ": a picture of " + std::to_string(picture.width) + "x" +
                  std::to_string(picture.height) + " in a stream of " +
                  std::to_string(stored_width_) + "x" + std::to_string(stored_height_));
  }
  std::unique_ptr<Converter> c;
  {
    std::lock_guard<std::mutex> lock(converters_mutex_);
    if (!converters_.empty()) {
      c = std::move(converters_.back());
      converters_.pop_back();
    }
  }
  if (!c) c = std::make_unique<Converter>();
  const auto source = static_cast<AVPixelFormat>(picture.format);
  if ((!c->scaler && !c->yuv) || picture.format != c->format || picture.width != c->width ||
      picture.height != c->height || threads != c->threads) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(source);
    if (!desc) throw Failure("input " + path_ + ": a picture of no known pixel format");
    c->yuv.reset();
    c->scaler.reset();
    if (!(desc->flags & AV_PIX_FMT_FLAG_RGB) && desc->nb_components >= 3) {
      c->yuv = std::make_unique<YuvToRgb>(source, picture.width, picture.height, path_, threads);
    } else {
      // RGB to packed RGBA, which libswscale copies exactly.
      c->wide = desc->comp[0].depth > 8 || (desc->flags & AV_PIX_FMT_FLAG_FLOAT);
      const AVPixelFormat to = c->wide ? AV_PIX_FMT_RGBA64 : AV_PIX_FMT_RGBA;
      c->scaler = NewScaler(picture.width, picture.height, source, to,
                            SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, threads);
      if (!c->scaler) {
        throw Failure("input " + path_ + ": no conversion to RGBA from " +
                      std::string(av_get_pix_fmt_name(source)));
      }
      c->rgb = NewFrame();
      c->rgb->format = to;
      c->rgb->width = picture.width;
      c->rgb->height = picture.height;
      if (av_frame_get_buffer(c->rgb.get(), 0) < 0) throw std::bad_alloc();
    }
    c->format = picture.format;
    c->width = picture.width;
    c->height = picture.height;
    c->threads = threads;
  }

  const int width = picture.width, height = picture.height;
  InputImage image;
  image.bits = info_.bits;
  // Every value is written below: no time spent clearing them first.
  image.rgba.reset(OIIO::ImageSpec(width, height, 4, OIIO::TypeDesc::FLOAT),
                   OIIO::InitializePixels::No);
  float* out = static_cast<float*>(image.rgba.localpixels());
  if (c->yuv) {
    // A picture that states its own matrix is decoded by it; else by the stream's.
    const AVColorSpace matrix =
        DecodesMatrix(picture.colorspace) ? picture.colorspace : info_.metadata.video_colour.matrix;
    const bool full_range = picture.color_range == AVCOL_RANGE_JPEG ||
                            source == AV_PIX_FMT_YUVJ420P || source == AV_PIX_FMT_YUVJ422P ||
                            source == AV_PIX_FMT_YUVJ444P;
    c->yuv->Convert(picture, matrix, full_range, out);
  } else {
    const int err = sws_scale_frame(c->scaler.get(), c->rgb.get(), &picture);
    if (err < 0) {
      throw Failure("cannot read input " + path_ +
                    ": cannot convert a picture to RGBA: " + AvError(err));
    }
    if (c->wide) {
      ToFloat<uint16_t>(*c->rgb, threads, 65535.0f, out);
    } else {
      ToFloat<uint8_t>(*c->rgb, threads, 255.0f, out);
    }
  }
  {
    std::lock_guard<std::mutex> lock(converters_mutex_);
    converters_.push_back(std::move(c));
  }
  // Upright, as the display matrix says it is to be seen (as a still's orientation).
  if (orientation_ != 1) {
    image.rgba.specmod().attribute("Orientation", orientation_);
    image.rgba = OIIO::ImageBufAlgo::reorient(image.rgba, threads);
  }
  return image;
}

}  // namespace undulor_render

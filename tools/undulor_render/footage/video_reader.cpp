#include "tools/undulor_render/footage/video_reader.h"

#include <OpenImageIO/imagebufalgo.h>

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

// The colour space of a stream's values, as the image library names them; video's own
// BT.709 when the stream does not say.
std::string ColourSpaceName(AVColorTransferCharacteristic trc) {
  switch (trc) {
    case AVCOL_TRC_IEC61966_2_1:
      return "sRGB";
    case AVCOL_TRC_LINEAR:
      return "Linear";
    case AVCOL_TRC_GAMMA22:
      return "GammaCorrected2.2";
    default:
      return "Rec709";
  }
}

int BitsOf(const AVPixFmtDescriptor& desc) {
  if (desc.flags & AV_PIX_FMT_FLAG_FLOAT) return 32;
  return desc.comp[0].depth <= 8 ? 8 : 16;
}

// A picture whose stream does not say how its colour is coded is taken as coded the way
// its size suggests: HD and larger as BT.709, standard definition as BT.601.
int ColourSpaceOf(const AVFrame& frame) {
  switch (frame.colorspace) {
    case AVCOL_SPC_BT709:
    case AVCOL_SPC_FCC:
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
    case AVCOL_SPC_SMPTE240M:
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
      return frame.colorspace;
    default:
      return frame.width >= 1280 || frame.height > 576 ? AVCOL_SPC_BT709 : AVCOL_SPC_BT470BG;
  }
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
      info_.warnings.push_back("input " + path_ + ": its display matrix turns its pictures by " +
                               std::to_string(std::lround(av_display_rotation_get(m))) +
                               " degrees, which is not a quarter turn: it is left as it is stored");
    }
  }
  const bool turned = TurnsAQuarter(orientation_);
  stored_width_ = first.width;
  stored_height_ = first.height;
  info_.width = turned ? first.height : first.width;
  info_.height = turned ? first.width : first.height;
  info_.bits = BitsOf(*desc);
  info_.has_alpha = (desc->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
  info_.metadata.colour_space = ColourSpaceName(stream.codecpar->color_trc);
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

InputImage VideoReader::ReadFrame(long long frame) {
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
  return Convert(*held_.frame);
}

InputImage VideoReader::Convert(const AVFrame& picture) {
  if (picture.width != stored_width_ || picture.height != stored_height_) {
    throw Failure("input " + path_ + ": a picture of " + std::to_string(picture.width) + "x" +
                  std::to_string(picture.height) + " in a stream of " +
                  std::to_string(stored_width_) + "x" + std::to_string(stored_height_));
  }
  const auto source = static_cast<AVPixelFormat>(picture.format);
  if (!scaler_ || picture.format != scaler_format_ || picture.width != scaler_width_ ||
      picture.height != scaler_height_) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(source);
    if (!desc) throw Failure("input " + path_ + ": a picture of no known pixel format");
    wide_ = desc->comp[0].depth > 8 || (desc->flags & AV_PIX_FMT_FLAG_FLOAT);
    const AVPixelFormat packed = wide_ ? AV_PIX_FMT_RGBA64 : AV_PIX_FMT_RGBA;
    scaler_ = NewScaler(picture.width, picture.height, source, packed,
                        SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT);
    if (!scaler_) {
      throw Failure("input " + path_ + ": no conversion to RGBA from " +
                    std::string(av_get_pix_fmt_name(source)));
    }
    if (!(desc->flags & AV_PIX_FMT_FLAG_RGB) && desc->nb_components >= 3) {
      const bool full_range = picture.color_range == AVCOL_RANGE_JPEG ||
                              source == AV_PIX_FMT_YUVJ420P || source == AV_PIX_FMT_YUVJ422P ||
                              source == AV_PIX_FMT_YUVJ444P;
      const int* coefficients = sws_getCoefficients(ColourSpaceOf(picture));
      sws_setColorspaceDetails(scaler_.get(), coefficients, full_range ? 1 : 0,
                               sws_getCoefficients(AVCOL_SPC_BT709), 1, 0, 1 << 16, 1 << 16);
    }
    scaler_format_ = picture.format;
    scaler_width_ = picture.width;
    scaler_height_ = picture.height;
    packed_ = NewFrame();
    packed_->format = packed;
    packed_->width = picture.width;
    packed_->height = picture.height;
    if (av_frame_get_buffer(packed_.get(), 0) < 0) throw std::bad_alloc();
  }

  const int width = picture.width, height = picture.height;
  const int err = sws_scale_frame(scaler_.get(), packed_.get(), &picture);
  if (err < 0) {
    throw Failure("cannot read input " + path_ + ": cannot convert a picture to RGBA: " +
                  AvError(err));
  }

  InputImage image;
  image.bits = info_.bits;
  image.rgba.reset(OIIO::ImageSpec(width, height, 4, OIIO::TypeDesc::FLOAT));
  float* out = static_cast<float*>(image.rgba.localpixels());
  if (wide_) {
    ToFloat<uint16_t>(packed_->data[0], packed_->linesize[0], width, height, 65535.0f, out);
  } else {
    ToFloat<uint8_t>(packed_->data[0], packed_->linesize[0], width, height, 255.0f, out);
  }
  // Upright, as the display matrix says it is to be seen (as a still's orientation).
  if (orientation_ != 1) {
    image.rgba.specmod().attribute("Orientation", orientation_);
    image.rgba = OIIO::ImageBufAlgo::reorient(image.rgba);
  }
  return image;
}

}  // namespace undulor_render

#include "tools/undulor_render/footage/video_colour.h"

#include <OpenImageIO/parallel.h>

#include <new>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "tools/undulor_render/common/tool_error.h"

namespace undulor_render {

namespace {

// The luma weights of red and blue, Kr and Kb, of each matrix decoded (H.273's table).
struct LumaWeights {
  AVColorSpace matrix;
  float kr, kb;
};
constexpr LumaWeights kWeights[] = {
    {AVCOL_SPC_BT709, 0.2126f, 0.0722f},   {AVCOL_SPC_FCC, 0.30f, 0.11f},
    {AVCOL_SPC_BT470BG, 0.299f, 0.114f},   {AVCOL_SPC_SMPTE170M, 0.299f, 0.114f},
    {AVCOL_SPC_SMPTE240M, 0.212f, 0.087f}, {AVCOL_SPC_BT2020_NCL, 0.2627f, 0.0593f},
};

const LumaWeights* WeightsOf(AVColorSpace matrix) {
  for (const LumaWeights& w : kWeights) {
    if (w.matrix == matrix) return &w;
  }
  return nullptr;
}

[[noreturn]] void RefuseMatrix(const std::string& path, AVColorSpace matrix) {
  const char* name = av_color_space_name(matrix);
  throw Failure("cannot read input " + path + ": its colour matrix " +
                (name ? name : std::to_string(matrix)) + " is not one undulor-render decodes");
}

}  // namespace

bool DecodesMatrix(AVColorSpace matrix) { return WeightsOf(matrix) != nullptr; }

VideoColour StreamColour(const AVCodecParameters& stream, const std::string& path) {
  VideoColour c;
  c.primaries = stream.color_primaries == AVCOL_PRI_UNSPECIFIED ||
                        stream.color_primaries == AVCOL_PRI_RESERVED ||
                        stream.color_primaries == AVCOL_PRI_RESERVED0
                    ? AVCOL_PRI_BT709
                    : stream.color_primaries;
  c.transfer = stream.color_trc == AVCOL_TRC_UNSPECIFIED ||
                       stream.color_trc == AVCOL_TRC_RESERVED ||
                       stream.color_trc == AVCOL_TRC_RESERVED0
                   ? AVCOL_TRC_BT709
                   : stream.color_trc;
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(stream.format));
  const bool rgb = desc && (desc->flags & AV_PIX_FMT_FLAG_RGB);
  if (rgb || stream.color_space == AVCOL_SPC_RGB) {
    c.matrix = AVCOL_SPC_RGB;
  } else if (stream.color_space == AVCOL_SPC_UNSPECIFIED ||
             stream.color_space == AVCOL_SPC_RESERVED) {
    c.matrix = stream.width >= 1280 || stream.height > 576 ? AVCOL_SPC_BT709 : AVCOL_SPC_BT470BG;
  } else if (DecodesMatrix(stream.color_space)) {
    c.matrix = stream.color_space;
  } else {
    RefuseMatrix(path, stream.color_space);
  }
  return c;
}

YuvToRgb::YuvToRgb(AVPixelFormat format, int width, int height, const std::string& path,
                   int threads)
    : path_(path), threads_(threads) {
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
  if (!desc) throw Failure("input " + path + ": a picture of no known pixel format");
  bits_ = desc->comp[0].depth;
  alpha_bits_ = (desc->flags & AV_PIX_FMT_FLAG_ALPHA) ? desc->comp[3].depth : 0;
  const AVPixelFormat planar = alpha_bits_ ? AV_PIX_FMT_YUVA444P16 : AV_PIX_FMT_YUV444P16;
  scaler_ = NewScaler(width, height, format, planar, SWS_BICUBIC | SWS_ACCURATE_RND, threads);
  if (!scaler_) {
    throw Failure("input " + path + ": no conversion from " + av_get_pix_fmt_name(format));
  }
  // The same range both sides: no range conversion, only the depth and the chroma's size.
  const int* any = sws_getCoefficients(SWS_CS_DEFAULT);
  sws_setColorspaceDetails(scaler_.get(), any, 0, any, 0, 0, 1 << 16, 1 << 16);
  planar_ = NewFrame();
  planar_->format = planar;
  planar_->width = width;
  planar_->height = height;
  if (av_frame_get_buffer(planar_.get(), 0) < 0) throw std::bad_alloc();
}

void YuvToRgb::Convert(const AVFrame& picture, AVColorSpace matrix, bool full_range, float* rgba) {
  const int err = sws_scale_frame(scaler_.get(), planar_.get(), &picture);
  if (err < 0) {
    throw Failure("cannot read input " + path_ +
                  ": cannot convert a picture to 4:4:4: " + AvError(err));
  }
  const LumaWeights* weights = WeightsOf(matrix);
  if (!weights) RefuseMatrix(path_, matrix);
  const LumaWeights& w = *weights;
  const float kg = 1.0f - w.kr - w.kb;
  // R = Y + (2 - 2 Kr) Pr, B = Y + (2 - 2 Kb) Pb, G from Y = Kr R + Kg G + Kb B.
  const float r_pr = 2 - 2 * w.kr, b_pb = 2 - 2 * w.kb;
  const float g_pr = 2 * w.kr * (1 - w.kr) / kg, g_pb = 2 * w.kb * (1 - w.kb) / kg;
  // swscale moves a value of n bits to 16 by shifting it up: full range is 0 to 2^n - 1
  // there, studio range 16 x 256 to 235 x 256 (chroma 16 to 240) whatever n.
  const float shift = float(1 << (16 - bits_));
  const float full = float((1 << bits_) - 1) * shift;
  const float black = full_range ? 0.0f : 4096.0f;
  const float y_scale = full_range ? full : 56064.0f;
  const float c_scale = full_range ? full : 57344.0f;
  // Alpha may be shifted up or its bits repeated: its own n bits are the top ones.
  const int alpha_shift = 16 - alpha_bits_;
  const float alpha_max = alpha_bits_ ? float((1 << alpha_bits_) - 1) : 1.0f;
  const int width = picture.width;
  const AVFrame& p = *planar_;
  OIIO::parallel_for_range(
      int64_t(0), int64_t(picture.height),
      [&](int64_t y0, int64_t y1) {
        for (int64_t y = y0; y < y1; ++y) {
          const auto* ys = reinterpret_cast<const uint16_t*>(p.data[0] + y * p.linesize[0]);
          const auto* cbs = reinterpret_cast<const uint16_t*>(p.data[1] + y * p.linesize[1]);
          const auto* crs = reinterpret_cast<const uint16_t*>(p.data[2] + y * p.linesize[2]);
          const auto* as = alpha_bits_
                               ? reinterpret_cast<const uint16_t*>(p.data[3] + y * p.linesize[3])
                               : nullptr;
          float* out = rgba + size_t(y) * size_t(width) * 4;
          for (int x = 0; x < width; ++x, out += 4) {
            const float luma = (float(ys[x]) - black) / y_scale;
            const float pb = (float(cbs[x]) - 32768.0f) / c_scale;
            const float pr = (float(crs[x]) - 32768.0f) / c_scale;
            out[0] = luma + r_pr * pr;
            out[1] = luma - g_pr * pr - g_pb * pb;
            out[2] = luma + b_pb * pb;
            out[3] = as ? float(as[x] >> alpha_shift) / alpha_max : 1.0f;
          }
        }
      },
      OIIO::paropt(threads_));
}

}  // namespace undulor_render

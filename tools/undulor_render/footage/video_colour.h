// A video's colour as the renderer reads it: the stream's tags, those it leaves unsaid
// resolved as players resolve them, and its YUV pictures turned into RGB by the
// standards' equations.
#pragma once

#include <string>

#include "tools/undulor_render/common/av_handles.h"
#include "tools/undulor_render/common/colour_spaces.h"

namespace undulor_render {

// The stream's primaries and transfer, BT.709's where it states none, and the matrix of
// its YUV pictures: where it states none, BT.709's for HD and larger and BT.601's for
// standard definition. Throws a failure naming `path` for a matrix the renderer does not
// decode (YCgCo, BT.2020's constant luminance ...).
VideoColour StreamColour(const AVCodecParameters& stream, const std::string& path);

// Whether the renderer decodes YUV of `matrix`.
bool DecodesMatrix(AVColorSpace matrix);

// Pictures of a YUV format into float RGBA in unit scale. swscale only brings the planes
// to 4:4:4 at 16 bits with their values as they are; the range and the matrix are
// applied here, exactly: swscale's own range arithmetic takes the 8-bit ratio 255/219 at
// every depth, which reads 10-bit white (940) as 0.996.
class YuvToRgb {
 public:
  // For pictures of `format` (YUV with three components, or four with alpha) and size,
  // converted on `threads` (0: the libraries' own; 1: the caller's alone); throws a
  // failure naming `path` when swscale has no conversion from it.
  YuvToRgb(AVPixelFormat format, int width, int height, const std::string& path, int threads);

  // `picture` into width x height x 4 floats, decoded by `matrix` (one DecodesMatrix
  // takes), in full range (0 to 2^n - 1) or studio range (16 to 235 at 8 bits).
  void Convert(const AVFrame& picture, AVColorSpace matrix, bool full_range, float* rgba);

 private:
  std::string path_;
  Scaler scaler_;
  Frame planar_;        // the picture at 4:4:4, 16 bits a value
  int bits_ = 8;        // the source's bits a colour value
  int alpha_bits_ = 0;  // and a value of alpha; 0: none
  int threads_ = 0;
};

}  // namespace undulor_render

#include "tools/undulor_render/footage/image_io.h"

#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>

#include <utility>
#include <vector>

#include "tools/undulor_render/common/frame_limits.h"
#include "tools/undulor_render/common/image_formats.h"
#include "tools/undulor_render/common/library_messages.h"
#include "tools/undulor_render/common/tool_error.h"
#include "tools/undulor_render/footage/image_header.h"
#include "tools/undulor_render/footage/image_metadata.h"

namespace undulor_render {

namespace {

// A file whose pixels (its data window) are not its frame (its display window, as an
// OpenEXR render cropped to what it drew keeps them): the frame is the display window,
// the pixels go where the file puts them, and where it has none is transparent.
void PlaceInDisplayWindow(const OIIO::ImageSpec& spec, InputImage& image) {
  if (!HasOwnDisplayWindow(spec)) return;
  OIIO::ImageBuf frame(
      OIIO::ImageSpec(spec.full_width, spec.full_height, 4, OIIO::TypeDesc::FLOAT));
  // paste clips what lies outside the frame.
  if (!OIIO::ImageBufAlgo::paste(frame, spec.x - spec.full_x, spec.y - spec.full_y, 0, 0,
                                 image.rgba)) {
    throw Failure("cannot read input " + image.path + ": " + LibraryReason(frame.geterror()));
  }
  image.rgba = std::move(frame);
  image.has_alpha = image.has_alpha || !DataCoversDisplay(spec);
}

}  // namespace

InputImage ReadImage(const std::string& path) {
  const auto in = OpenInputImage(path);
  const OIIO::ImageSpec& spec = in->spec();
  const int nch = spec.nchannels;
  if (spec.width <= 0 || spec.height <= 0 || nch <= 0) {
    throw Failure("input " + path + " holds no pixels");
  }
  if (spec.depth > 1) throw Failure("input " + path + " is a volume, not an image");
  for (const auto& [w, h] :
       {std::pair(spec.width, spec.height), std::pair(FrameWidthOf(spec), FrameHeightOf(spec))}) {
    const std::string too_large = FrameSizeProblem(w, h);
    if (!too_large.empty()) {
      throw Failure("input " + path + " is " + std::to_string(w) + "x" + std::to_string(h) + ", " +
                    too_large);
    }
  }

  std::vector<float> pixels(size_t(spec.width) * size_t(spec.height) * size_t(nch));
  const bool read = in->read_image(0, 0, 0, nch, OIIO::TypeDesc::FLOAT, pixels.data());
  // A truncated JPEG or TIFF reads "successfully", with the error kept aside.
  if (!read || in->has_error()) {
    throw Failure("cannot read input " + path + ": " + LibraryReason(in->geterror()));
  }

  // Grey, grey + alpha, RGB or RGBA (extra channels ignored).
  const int alpha = AlphaChannelOf(spec);
  const bool grey = nch < 3 || (alpha >= 0 && alpha < 3);
  const bool associated = alpha >= 0 && ReadsAssociated(in->format_name(), spec);
  InputImage image;
  image.bits = DepthBitsOf(spec.format);
  image.has_alpha = alpha >= 0;
  image.path = path;
  image.rgba.reset(OIIO::ImageSpec(spec.width, spec.height, 4, OIIO::TypeDesc::FLOAT),
                   OIIO::InitializePixels::No);  // every pixel is written below
  float* out = static_cast<float*>(image.rgba.localpixels());
  const size_t count = size_t(spec.width) * size_t(spec.height);
  for (size_t i = 0; i < count; ++i) {
    const float* p = &pixels[i * size_t(nch)];
    float* q = &out[i * 4];
    const float a = alpha >= 0 ? p[alpha] : 1.0f;
    // Straight colour once: where alpha is 0 it is unknown, and 0 is what the host keeps.
    const float c[3] = {p[0], grey ? p[0] : p[1], grey ? p[0] : p[2]};
    for (int k = 0; k < 3; ++k) q[k] = !associated ? c[k] : a > 0.0f ? c[k] / a : 0.0f;
    q[3] = a;
  }
  PlaceInDisplayWindow(spec, image);
  // Upright, as the file says it is to be seen.
  if (const int orientation = OrientationOf(spec); orientation != 1) {
    image.rgba.specmod().attribute("Orientation", orientation);
    image.rgba = OIIO::ImageBufAlgo::reorient(image.rgba);
  }
  return image;
}

void ConfigureImageLibrary() {
  // OpenEXR's own workers each hold a buffer of the frame being written (about 60 MB for
  // a 2160p float frame) and buy little when one frame is written at a time.
  OIIO::attribute("exr_threads", 1);
}

OIIO::ImageBuf ResizeImage(const OIIO::ImageBuf& image, int width, int height,
                           const std::string& filter, int threads) {
  return OIIO::ImageBufAlgo::resize(image, filter, 0.0f, OIIO::ROI(0, width, 0, height, 0, 1, 0, 4),
                                    threads);
}

}  // namespace undulor_render

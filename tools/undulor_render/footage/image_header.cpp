#include "tools/undulor_render/footage/image_header.h"

#include <OpenImageIO/imageio.h>
#include <sys/stat.h>

#include <cstdint>
#include <numeric>

extern "C" {
#include <libavutil/rational.h>
}

#include "tools/undulor_render/common/input_file.h"
#include "tools/undulor_render/common/library_messages.h"
#include "tools/undulor_render/common/tool_error.h"

namespace undulor_render {

namespace {


}  // namespace

std::optional<hostsim::Ratio> RatioNear(double value) {
  if (!(value > 0) || value > 1e6) return std::nullopt;
  const AVRational q = av_d2q(value, 10000);
  if (q.num <= 0 || q.den <= 0) return std::nullopt;
  return hostsim::Ratio{static_cast<uint32_t>(q.num), static_cast<uint32_t>(q.den)};
}

int AlphaChannelOf(const OIIO::ImageSpec& spec) {
  const int n = spec.nchannels;
  if (spec.alpha_channel >= 0 && spec.alpha_channel < n) return spec.alpha_channel;
  for (int c = 0; c < n && c < int(spec.channelnames.size()); ++c) {
    if (spec.channelnames[size_t(c)] == "A" || spec.channelnames[size_t(c)] == "Alpha") return c;
  }
  return n == 2 ? 1 : -1;
}

int DepthBitsOf(const OIIO::TypeDesc& t) {
  switch (t.basetype) {
    case OIIO::TypeDesc::UINT8:
    case OIIO::TypeDesc::INT8:
      return 8;
    case OIIO::TypeDesc::UINT16:
    case OIIO::TypeDesc::INT16:
      return 16;
    default:
      return 32;
  }
}

bool HasOwnDisplayWindow(const OIIO::ImageSpec& spec) {
  if (spec.full_width <= 0 || spec.full_height <= 0) return false;
  return spec.x != spec.full_x || spec.y != spec.full_y || spec.width != spec.full_width ||
         spec.height != spec.full_height;
}

bool DataCoversDisplay(const OIIO::ImageSpec& spec) {
  if (!HasOwnDisplayWindow(spec)) return true;
  return spec.x <= spec.full_x && spec.y <= spec.full_y &&
         int64_t(spec.x) + spec.width >= int64_t(spec.full_x) + spec.full_width &&
         int64_t(spec.y) + spec.height >= int64_t(spec.full_y) + spec.full_height;
}

int FrameWidthOf(const OIIO::ImageSpec& spec) {
  return HasOwnDisplayWindow(spec) ? spec.full_width : spec.width;
}

int FrameHeightOf(const OIIO::ImageSpec& spec) {
  return HasOwnDisplayWindow(spec) ? spec.full_height : spec.height;
}

std::unique_ptr<OIIO::ImageInput> OpenInputImage(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) throw Failure("input " + path + " does not exist");
  if (S_ISDIR(st.st_mode)) throw Failure("input " + path + " is a folder, not an image");
  CheckNotPipeOrDevice(path, "input");
  OIIO::ImageSpec config;
  config.attribute("oiio:UnassociatedAlpha", 1);
  auto in = OIIO::ImageInput::open(path, &config);
  if (!in) throw Failure("cannot read input " + path + ": " + LibraryReason(OIIO::geterror()));
  return in;
}

ImageHeader ReadImageHeader(const std::string& path) {
  const auto in = OpenInputImage(path);
  const OIIO::ImageSpec& spec = in->spec();
  if (spec.width <= 0 || spec.height <= 0 || spec.nchannels <= 0) {
    throw Failure("input " + path + " holds no pixels");
  }
  ImageHeader header;
  const bool turned = TurnsAQuarter(OrientationOf(spec));
  header.width = turned ? FrameHeightOf(spec) : FrameWidthOf(spec);
  header.height = turned ? FrameWidthOf(spec) : FrameHeightOf(spec);
  header.bits = DepthBitsOf(spec.format);
  header.half = spec.format == OIIO::TypeDesc::HALF;
  header.has_alpha = AlphaChannelOf(spec) >= 0 || !DataCoversDisplay(spec);
  const float aspect = spec.get_float_attribute("PixelAspectRatio", 1.0f);
  if (auto ratio = RatioNear(turned && aspect > 0 ? 1.0f / aspect : aspect)) {
    header.pixel_aspect = *ratio;
  }
  header.metadata = MetadataOf(spec);
  int fps[2] = {0, 0};
  if (spec.getattribute("FramesPerSecond", OIIO::TypeRational, fps) && fps[0] > 0 && fps[1] > 0) {
    const int common = std::gcd(fps[0], fps[1]);
    header.frame_rate = hostsim::Ratio{static_cast<uint32_t>(fps[0] / common),
                                       static_cast<uint32_t>(fps[1] / common)};
  }
  return header;
}

}  // namespace undulor_render

#include "tools/undulor_render/plan/version.h"

#include <OpenImageIO/imageio.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "effect/effect_info.h"

namespace undulor_render {

namespace {

std::string Dotted(unsigned major, unsigned minor, unsigned patch) {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

std::string AvVersion(unsigned v) {
  return Dotted(AV_VERSION_MAJOR(v), AV_VERSION_MINOR(v), AV_VERSION_MICRO(v));
}

}  // namespace

std::string VersionText() {
  const int oiio = OIIO::openimageio_version();
  return "undulor-render " + Dotted(kMajorVersion, kMinorVersion, kBugVersion) + " (" +
         kEffectName + " " + std::to_string(kMajorVersion) + "." + std::to_string(kMinorVersion) +
         ", " + kProductFamily + ")\n" + "OpenImageIO " +
         Dotted(oiio / 10000, oiio / 100 % 100, oiio % 100) + ", libavformat " +
         AvVersion(avformat_version()) + ", libavcodec " + AvVersion(avcodec_version()) +
         ", libswscale " + AvVersion(swscale_version()) + "\n";
}

}  // namespace undulor_render

#include "tools/undulor_render/common/colour_spaces.h"

#include <cctype>
#include <cstdlib>
#include <vector>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace undulor_render {

namespace {

// The named spaces a video can be tagged as: BT.709's primaries, each with its transfer.
struct TaggedName {
  const char* name;
  AVColorTransferCharacteristic transfer;
};
constexpr TaggedName kTaggedNames[] = {
    {"Rec709", AVCOL_TRC_BT709},
    {"sRGB", AVCOL_TRC_IEC61966_2_1},
    {"linear", AVCOL_TRC_LINEAR},
    {"GammaCorrected2.2", AVCOL_TRC_GAMMA22},
    {"GammaCorrected2.8", AVCOL_TRC_GAMMA28},
};

// OpenImageIO's built-in spaces beside GammaCorrectedG.
constexpr const char* kBuiltIn[] = {"linear", "sRGB", "Rec709"};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool BuiltInConfig() { return SharedColourConfig().configname() == "built-in"; }

// "GammaCorrected2.2" for "gamma2.2", "gammacorrected2.2" ...; empty for another name.
std::string GammaName(const std::string& name) {
  const std::string lower = Lower(name);
  for (const char* prefix : {"gammacorrected", "gamma"}) {
    const std::string p = prefix;
    if (lower.rfind(p, 0) != 0 || lower.size() == p.size()) continue;
    const std::string exponent = name.substr(p.size());
    char* end = nullptr;
    const double g = std::strtod(exponent.c_str(), &end);
    if (end && *end == '\0' && g > 0 && g < 10 &&
        std::isdigit(static_cast<unsigned char>(exponent[0]))) {
      return "GammaCorrected" + exponent;
    }
  }
  return "";
}

// The built-in spelling of a name, or empty.
std::string BuiltInName(const std::string& name) {
  for (const char* known : kBuiltIn) {
    if (Lower(name) == Lower(known)) return known;
  }
  return GammaName(name);
}

// The configuration's spelling, its aliases and roles looked up too; empty if it has none.
std::string ConfigName(const std::string& name) {
  const OIIO::ColorConfig& config = SharedColourConfig();
  const std::string lower = Lower(name);
  for (const std::string& space : config.getColorSpaceNames()) {
    if (Lower(space) == lower) return space;
    for (const std::string& alias : config.getAliases(space)) {
      if (Lower(alias) == lower) return space;
    }
  }
  for (const std::string& role : config.getRoles()) {
    if (Lower(role) == lower) {
      if (const char* space = config.getColorSpaceNameByRole(role)) return space;
    }
  }
  return "";
}

}  // namespace

bool SameColour(const VideoColour& a, const VideoColour& b) {
  return a.primaries == b.primaries && a.transfer == b.transfer;
}

std::string DescribeVideoColour(const VideoColour& c) {
  const char* primaries = av_color_primaries_name(c.primaries);
  const char* transfer = av_color_transfer_name(c.transfer);
  return std::string(primaries ? primaries : "unknown") + " primaries, " +
         (transfer ? transfer : "unknown") + " transfer";
}

std::string NameOfStandardDefinition(const VideoColour& c) {
  if (c.primaries != AVCOL_PRI_SMPTE170M && c.primaries != AVCOL_PRI_BT470BG) return "";
  if (c.transfer != AVCOL_TRC_BT709 && c.transfer != AVCOL_TRC_SMPTE170M) return "";
  return "Rec709";
}

std::string NameOfVideoColour(const VideoColour& c) {
  if (c.primaries != AVCOL_PRI_BT709) return "";
  // SMPTE 170M's and BT.2020's transfers are BT.709's curve.
  switch (c.transfer) {
    case AVCOL_TRC_SMPTE170M:
    case AVCOL_TRC_BT2020_10:
    case AVCOL_TRC_BT2020_12:
      return "Rec709";
    default:
      break;
  }
  for (const TaggedName& t : kTaggedNames) {
    if (t.transfer == c.transfer) return t.name;
  }
  return "";
}

std::optional<VideoColour> VideoColourOf(const std::string& name) {
  const std::string canonical = CanonicalColourName(name);
  for (const TaggedName& t : kTaggedNames) {
    if (canonical == t.name) return VideoColour{AVCOL_PRI_BT709, t.transfer, AVCOL_SPC_BT709};
  }
  return std::nullopt;
}

std::string CanonicalColourName(const std::string& name) {
  if (name.empty()) return name;
  if (!BuiltInConfig()) {
    const std::string configured = ConfigName(name);
    if (!configured.empty()) return configured;
  }
  const std::string built_in = BuiltInName(name);
  return built_in.empty() ? name : built_in;
}

bool KnowsColour(const std::string& name) {
  if (name.empty()) return false;
  if (BuiltInConfig()) return !BuiltInName(name).empty();
  return !ConfigName(name).empty();
}

std::string SceneLinearName() {
  if (!BuiltInConfig()) {
    if (const char* space = SharedColourConfig().getColorSpaceNameByRole("scene_linear")) {
      return space;
    }
  }
  return "linear";
}

std::string ColourConfigTitle() {
  if (BuiltInConfig()) return "OpenImageIO's built-in colour spaces";
  return "the colour spaces of the OpenColorIO configuration " + SharedColourConfig().configname();
}

std::string KnownColourNames() {
  if (BuiltInConfig()) return "linear, sRGB, Rec709, GammaCorrected2.2 or another exponent";
  std::string names;
  for (const std::string& space : SharedColourConfig().getColorSpaceNames()) {
    names += (names.empty() ? "" : ", ") + space;
  }
  return names;
}

OIIO::ColorConfig& SharedColourConfig() {
  static OIIO::ColorConfig config;
  // Without $OCIO the built-in spaces are used: not reading a file is no error here.
  static const bool cleared = (config.geterror(), true);
  (void)cleared;
  return config;
}

}  // namespace undulor_render

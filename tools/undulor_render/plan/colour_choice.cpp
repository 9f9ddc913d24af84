#include "tools/undulor_render/plan/colour_choice.h"

#include <optional>

#include "tools/undulor_render/common/tool_error.h"
#include "tools/undulor_render/output/image_settings.h"

namespace undulor_render {

namespace {

std::string Title(const Colour& c) {
  return c.name.empty() ? DescribeVideoColour(c.video) : c.name;
}

bool Same(const Colour& a, const Colour& b) {
  if (!a.name.empty() || !b.name.empty()) return a.name == b.name;
  return SameColour(a.video, b.video);
}

Colour Named(const std::string& name) {
  const std::string canonical = CanonicalColourName(name);
  return {canonical, VideoColourOf(canonical).value_or(VideoColour{})};
}

// The layer's colour, as its file says or as its depth suggests.
Colour LayerColour(const FootageInfo& layer, bool& assumed) {
  assumed = false;
  if (layer.kind == FootageKind::kVideo) {
    return {layer.metadata.colour_space, layer.metadata.video_colour};
  }
  if (layer.metadata.colour_space.empty()) {
    assumed = true;
    return Named(ColourOfUntagged(layer.bits));
  }
  return Named(layer.metadata.colour_space);
}

// "OpenEXR's default", "TIFF's default for floats".
std::string DefaultWhy(const ColourTarget& t) {
  if (!t.format) return "video's default";
  std::string why = std::string(t.format->name) + "'s default";
  if (t.format->kept.empty()) {
    const bool floats =
        t.stored.basetype == OIIO::TypeDesc::FLOAT || t.stored.basetype == OIIO::TypeDesc::HALF;
    why += floats ? " for floats" : " for integers";
  }
  return why;
}

Colour DefaultOutput(const ColourTarget& t, const Colour& input, const FootageInfo& layer,
                     std::string& why) {
  if (t.format) {
    why = DefaultWhy(t);
    return Named(DefaultColourOf(*t.format, t.stored));
  }
  // A video keeps an input video's coding, but for BT.709's linear light, which is no
  // video's: 8 or 10 bits of it band.
  if (layer.kind == FootageKind::kVideo && input.name != "linear") {
    why = "the input video's, kept";
    return input;
  }
  why = "video's default";
  return Named("Rec709");
}

std::string VideoNames() {
  std::string names;
  for (const char* name : {"Rec709", "sRGB", "linear", "GammaCorrected2.2", "GammaCorrected2.8"}) {
    names += (names.empty() ? "" : ", ") + std::string(name);
  }
  return names;
}

// The output asked for by --colorspace NAME or --colorspace input.
Colour AskedOutput(const std::string& asked, const Colour& input, const ColourTarget& t) {
  const std::string option = "--colorspace " + asked + ": ";
  Colour out = input;
  if (asked != "input") {
    if (!KnowsColour(asked)) {
      throw UsageError(option + "not one of " + ColourConfigTitle() + " (" + KnownColourNames() +
                       ")");
    }
    out = Named(asked);
  }
  const std::string what = asked == "input" ? "the input's " + Title(input) : Title(out);
  if (t.format) {
    if (!SaysColour(*t.format, t.stored, out.name)) {
      throw UsageError(option + std::string(t.format->name) + " files cannot say they hold " +
                       what + ", and would be read as " + DefaultColourOf(*t.format, t.stored) +
                       " (" + t.path + ")");
    }
  } else if (out.video.transfer == AVCOL_TRC_UNSPECIFIED) {
    throw UsageError(option + "a video has no tag for " + what + "; it takes " + VideoNames() +
                     ", or an input video's own (" + t.path + ")");
  }
  return out;
}

}  // namespace

ColourChoice ChooseColour(const std::string& asked, const FootageInfo& layer, bool bump_map,
                          const ColourTarget& target) {
  ColourChoice c;
  c.input = LayerColour(layer, c.input_assumed);
  if (!asked.empty()) {
    c.output = AskedOutput(asked, c.input, target);
    c.why = asked == "input" ? "the input's, by --colorspace" : "--colorspace";
  } else {
    c.output = DefaultOutput(target, c.input, layer, c.why);
    // Heights are numbers: a reader of the format's own colour space takes them as they are.
    if (bump_map) {
      c.why = "the bump map's heights, not converted";
      return c;
    }
  }
  if (Same(c.input, c.output)) return c;
  const std::string into = Title(c.output) + " for " + target.path;
  std::string from = c.input.name;
  if (from.empty() && !(from = NameOfStandardDefinition(c.input.video)).empty()) {
    c.why += "; the SD primaries taken as BT.709's";
  }
  if (from.empty()) {
    throw Failure("cannot convert the colour of the input (" + Title(c.input) + ") into " + into +
                  ": it is not one of " + ColourConfigTitle() + "; a video output keeps it");
  }
  std::optional<ColourConversion> conversion = ColourConversion::Between(from, c.output.name);
  if (!conversion) {
    throw Failure("cannot convert the input's colour space " + from + " into " + into +
                  ": no conversion between them in " + ColourConfigTitle());
  }
  c.conversion = *conversion;
  return c;
}

std::string DescribeColourChoice(const ColourChoice& c) {
  std::string in = Title(c.input);
  if (c.input_assumed) in += " (its file says none)";
  if (Same(c.input, c.output)) return in + " in and out (" + c.why + ")";
  return in + " in, " + Title(c.output) + " out (" + c.why + ")";
}

}  // namespace undulor_render

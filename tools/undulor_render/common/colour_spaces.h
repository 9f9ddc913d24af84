// Colour spaces as the renderer names them, and as video files tag them.
//
// Names are the colour configuration's: OpenImageIO's built-in spaces (linear, sRGB,
// Rec709 and GammaCorrectedG, G the exponent), or those of the OpenColorIO configuration
// $OCIO names. A video's colour is its primaries, transfer and matrix as FFmpeg tags them;
// with BT.709's primaries it has a name when its transfer does (Rec709, sRGB, linear,
// GammaCorrected2.2 and 2.8). Any other (BT.2020 with PQ or HLG, SMPTE 170M ...) has
// none: a video output can keep it, nothing can convert it.
#pragma once

#include <OpenImageIO/color.h>

#include <optional>
#include <string>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace undulor_render {

struct VideoColour {
  AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
  AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
  AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;  // the YUV coding's; RGB for RGB pictures
};

// The same primaries and transfer: the same colour, whatever matrix codes it.
bool SameColour(const VideoColour& a, const VideoColour& b);

// "bt2020 primaries, smpte2084 transfer", as FFmpeg names them: for messages.
std::string DescribeVideoColour(const VideoColour& colour);

// The name of a video's colour by its primaries and transfer; empty when it has none.
std::string NameOfVideoColour(const VideoColour& colour);

// The name to convert a standard-definition video's colour as: "Rec709" for SMPTE 170M
// or BT.470 BG primaries with BT.709's curve, whose gamut differs from BT.709's by less
// than a display's tolerance and which every image reader takes as BT.709's; empty for
// any other colour.
std::string NameOfStandardDefinition(const VideoColour& colour);

// How a video in the named space is tagged: BT.709's primaries and matrix, and the
// space's transfer; none for a space video has no transfer tag for.
std::optional<VideoColour> VideoColourOf(const std::string& name);

// The configuration's spelling of a name given in any case ("srgb" is "sRGB", "Linear"
// "linear", "Gamma2.2" "GammaCorrected2.2"); the name itself when it knows none.
std::string CanonicalColourName(const std::string& name);
bool KnowsColour(const std::string& name);

// The configuration's scene-linear space: "linear" for the built-in one.
std::string SceneLinearName();

// For messages: "OpenImageIO's built-in colour spaces" or "the colour spaces of the
// OpenColorIO configuration PATH"; and the names it knows, "linear, sRGB, ...".
std::string ColourConfigTitle();
std::string KnownColourNames();

// The one configuration of the process, read on first use (its reading is slow); made
// on one thread before any other uses it.
OIIO::ColorConfig& SharedColourConfig();

}  // namespace undulor_render

// The colour space the frames are written in, chosen once before the first frame, and
// the conversion into it from the layer's, as compositors' writers choose them.
//
// Each output has its own by default: linear light for OpenEXR, Radiance HDR and float
// TIFF, sRGB for the other images (BT.709's for PNM, as its readers take it), and for a
// video the input video's own colour (BT.709's for any other input, or a linear one).
// --colorspace names another, or `input` for the layer's own. The layer's space is what
// its file says, or when it says nothing what its depth suggests: linear light for
// floats, sRGB for integers. A bump map is heights, not colour: written unconverted.
#pragma once

#include <OpenImageIO/typedesc.h>

#include <string>

#include "tools/undulor_render/common/colour_spaces.h"
#include "tools/undulor_render/common/image_formats.h"
#include "tools/undulor_render/footage/footage.h"
#include "tools/undulor_render/output/colour_conversion.h"

namespace undulor_render {

struct Colour {
  std::string name;   // the configuration's; empty for a video's colour it has none for
  VideoColour video;  // how a video in it is tagged; unspecified where none can be
};

struct ColourChoice {
  Colour input;
  bool input_assumed = false;  // the layer's file says nothing of its colour
  Colour output;
  std::string why;  // "OpenEXR's default", "--colorspace" ...
  ColourConversion conversion;
};

// Where the frames go: an image format with the channels it stores, or a video.
struct ColourTarget {
  std::string path;                     // for messages
  const ImageFormat* format = nullptr;  // null: a video
  OIIO::TypeDesc stored;                // an image's channels
};

// `asked` is --colorspace's value, empty for the output's default. `bump_map`: every frame
// is the bump map. Throws a usage error for a --colorspace the configuration does not know
// or the output cannot say, and a failure when the layer's colour cannot be converted
// into the output's.
ColourChoice ChooseColour(const std::string& asked, const FootageInfo& layer, bool bump_map,
                          const ColourTarget& target);

// For the summary: "sRGB in, linear out (OpenEXR's default)".
std::string DescribeColourChoice(const ColourChoice& choice);

}  // namespace undulor_render

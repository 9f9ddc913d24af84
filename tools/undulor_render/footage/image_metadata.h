// What a layer's file says of its pixels beyond their values, carried to the files
// written from it: the pixels are its own, moved about, so they keep its colour space,
// its ICC profile and its physical size.
#pragma once

#include <OpenImageIO/imageio.h>

#include <string>
#include <vector>

#include "tools/undulor_render/common/colour_spaces.h"

namespace undulor_render {

struct ImageMetadata {
  // As the colour configuration names colour spaces: "sRGB", "linear", "Rec709",
  // "GammaCorrected2.2" ...; empty when the file does not say, or for a video's colour
  // that has no name (see colour_spaces.h).
  std::string colour_space;
  // A video's tags: its primaries, transfer and matrix. Unspecified for images.
  VideoColour video_colour;
  std::vector<unsigned char> icc_profile;
  // Pixels per unit, 0 when the file states none; the unit: "inch", "cm" or "none".
  float x_resolution = 0, y_resolution = 0;
  std::string resolution_unit;
};

// The metadata of a file the library opened; `orientation` is applied (width and
// height swapped for a quarter turn), as the pixels are.
ImageMetadata MetadataOf(const OIIO::ImageSpec& spec);

// OpenEXR's "colorInteropID" for a colour space as CanonicalColourName spells it; empty
// for one it has no identifier for.
std::string InteropIdOf(const std::string& colour_space);

// The file's orientation as the library reports it: 1 (upright) to 8, Exif's numbers.
int OrientationOf(const OIIO::ImageSpec& spec);
// Whether an orientation turns the picture a quarter, swapping its width and height.
inline bool TurnsAQuarter(int orientation) { return orientation >= 5 && orientation <= 8; }

}  // namespace undulor_render

// The image formats the tool writes, each with what its files hold: the channel types
// and how colour and alpha are stored. And how a file that is read stores its alpha.
#pragma once

#include <string>
#include <vector>

#include <OpenImageIO/imageio.h>

namespace undulor_render {

// How a format's files hold colour beside alpha.
enum class AlphaStore {
  kStraight,    // colour as seen, alpha beside it (PNG's rule; our TIFF files, tagged so)
  kAssociated,  // colour multiplied by alpha (OpenEXR's rule)
  kNone,        // no alpha: the frame composited over black
};

struct ImageFormat {
  const char* library_name;  // the image library's name for it
  const char* name;          // in messages
  std::vector<OIIO::TypeDesc> kept;  // the channel types its files hold
  AlphaStore alpha;
  // The colour space its readers take a file for when it says none (its rule: OpenEXR's
  // and Radiance's linear light, PNM's BT.709); empty: by its channels, linear light
  // for floats and sRGB for integers.
  const char* colour;
};

// The format a file name asks for; throws a usage error naming the file when no format
// has that name or the tool does not write it, saying which it writes.
const ImageFormat& OutputFormatFor(const std::string& path);

// "PNG (.png), TIFF (.tif, .tiff), ...": the formats OutputFormatFor accepts.
std::string WrittenFormatList();

// The channel type a depth is written in: the nearest the format keeps.
OIIO::TypeDesc ChannelTypeFor(const ImageFormat& format, int bits);

// The colour space a file of the format with channels of `stored` is taken to be in when
// it says none; each output's own unless --colorspace asks for another.
std::string DefaultColourOf(const ImageFormat& format, const OIIO::TypeDesc& stored);

// The colour space of an image file that says none, by its channels as the host's
// depth: linear light for floats, sRGB for integers.
std::string ColourOfUntagged(int bits);

// The channel type a depth is stored in where the format allows: uint8, uint16, float.
OIIO::TypeDesc NaturalType(int bits);

// Whether the pixels a reader hands over (opened with "oiio:UnassociatedAlpha" set)
// have colour multiplied by alpha, by what the file says of itself or else by its
// format's rule.
bool ReadsAssociated(const std::string& library_format, const OIIO::ImageSpec& spec);

}  // namespace undulor_render

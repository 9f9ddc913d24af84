// What an image file's header says, without reading its pixels.
#pragma once

#include <OpenImageIO/imageio.h>
#include <OpenImageIO/typedesc.h>

#include <memory>
#include <optional>
#include <string>

#include "hostsim/numbers.h"
#include "tools/undulor_render/footage/image_metadata.h"

namespace undulor_render {

// Sizes as the picture is seen: its orientation applied.
struct ImageHeader {
  int width = 0, height = 0;
  int bits = 8;            // as ReadImage reports it
  bool half = false;       // its floats are half floats
  bool has_alpha = false;  // as ReadImage reads it
  hostsim::Ratio pixel_aspect{1, 1};
  std::optional<hostsim::Ratio> frame_rate;  // an EXR's FramesPerSecond
  ImageMetadata metadata;
};

// Throws a failure naming the file as "input ..." when it is not an image.
ImageHeader ReadImageHeader(const std::string& path);

// Opens `path` for reading, straight alpha asked for; throws a failure naming it when it
// does not exist, is a folder, or the library cannot read it.
std::unique_ptr<OIIO::ImageInput> OpenInputImage(const std::string& path);

// The frame of a file whose pixels (its data window) differ from its display window, as an
// OpenEXR file's may: the display window's size is the picture's, placed at its origin.
bool HasOwnDisplayWindow(const OIIO::ImageSpec& spec);
bool DataCoversDisplay(const OIIO::ImageSpec& spec);  // no part of the frame left empty
int FrameWidthOf(const OIIO::ImageSpec& spec);
int FrameHeightOf(const OIIO::ImageSpec& spec);

// The channel that holds alpha, of those the file has; -1 for none. Grey + alpha has it
// second. A reader's alpha index past the channels (GIF's says 4 of 4) is taken from the
// channels' names instead.
int AlphaChannelOf(const OIIO::ImageSpec& spec);

// A file's channel type as the host's depth: 8 or 16-bit integers, else float (half
// included).
int DepthBitsOf(const OIIO::TypeDesc& type);

// A ratio of whole numbers near `value` (denominator up to 10000); none unless positive.
std::optional<hostsim::Ratio> RatioNear(double value);

}  // namespace undulor_render

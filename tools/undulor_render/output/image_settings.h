// What the frames' files are written with beyond their pixels: the format's own settings
// as the command line gives them (--compression, --data-type, --jpeg-quality), and what
// the layer's file said of its pixels, in each format's own way of saying it.
#pragma once

#include <OpenImageIO/imageio.h>

#include <string>

#include "hostsim/numbers.h"
#include "tools/undulor_render/common/image_formats.h"
#include "tools/undulor_render/footage/image_metadata.h"

namespace undulor_render {

struct ImageSettings {
  std::string compression;  // as given: a PNG level "0" to "9", a TIFF or OpenEXR method
  std::string data_type;    // OpenEXR's "half" or "float"; empty: from the depth
  int jpeg_quality = 0;     // 1 to 100; 0: the library's default
  ImageMetadata metadata;
  hostsim::Ratio pixel_aspect{1, 1};
  hostsim::Ratio frame_rate{0, 1};  // a sequence's, where the format keeps one (OpenEXR); 0: none
};

// Throws a usage error naming the option when the format of `path` has no such setting
// or does not take that value.
void CheckImageSettings(const ImageFormat& format, const ImageSettings& settings,
                        const std::string& path);

// The channel type a depth is written in: the one --data-type asks for, else the
// nearest the format keeps.
OIIO::TypeDesc StoredType(const ImageFormat& format, const ImageSettings& settings, int bits);

// Whether a file of the format with channels of `stored` says its colour space is `name`
// so that it is read back as such: by a tag (PNG's, OpenEXR's colorInteropID), or because
// its readers take a file that says nothing for that.
bool SaysColour(const ImageFormat& format, const OIIO::TypeDesc& stored, const std::string& name);

// The settings and the metadata into the ImageSpec a file is opened with.
void ApplyImageSettings(const ImageFormat& format, const ImageSettings& settings,
                        OIIO::ImageSpec& spec);

}  // namespace undulor_render

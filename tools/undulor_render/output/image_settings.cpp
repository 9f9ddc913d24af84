#include "tools/undulor_render/output/image_settings.h"

#include <cstring>

#include "hostsim/numbers.h"
#include "tools/undulor_render/common/colour_spaces.h"
#include "tools/undulor_render/common/tool_error.h"

namespace undulor_render {

namespace {

bool Is(const ImageFormat& format, const char* library_name) {
  return std::strcmp(format.library_name, library_name) == 0;
}

// The methods each format's writer takes by name.
constexpr const char* kTiffMethods[] = {"none", "lzw", "zip", "packbits"};
constexpr const char* kExrMethods[] = {"none",  "rle", "zip",  "zips", "piz",
                                       "pxr24", "b44", "b44a", "dwaa", "dwab"};

template <size_t N>
bool OneOf(const std::string& value, const char* const (&names)[N]) {
  for (const char* name : names) {
    if (value == name) return true;
  }
  return false;
}

template <size_t N>
std::string Listed(const char* const (&names)[N]) {
  std::string list;
  for (const char* name : names) list += (list.empty() ? "" : ", ") + std::string(name);
  return list;
}

[[noreturn]] void Refuse(const std::string& option, const std::string& value,
                         const std::string& why) {
  throw UsageError(option + (value.empty() ? "" : " " + value) + ": " + why);
}

}  // namespace

void CheckImageSettings(const ImageFormat& format, const ImageSettings& s,
                        const std::string& path) {
  const std::string frames = std::string(format.name) + " frames (" + path + ")";
  if (!s.compression.empty()) {
    const std::string& c = s.compression;
    int64_t level = 0;
    if (Is(format, "png")) {
      if (!hostsim::ParseInt(c, 0, 9, level))
        Refuse("--compression", c, "PNG takes a level from 0 (none) to 9");
    } else if (Is(format, "tiff")) {
      if (!OneOf(c, kTiffMethods)) Refuse("--compression", c, "TIFF takes " + Listed(kTiffMethods));
    } else if (Is(format, "openexr")) {
      if (!OneOf(c, kExrMethods))
        Refuse("--compression", c, "OpenEXR takes " + Listed(kExrMethods));
    } else {
      Refuse("--compression", c, "it applies to PNG, TIFF and OpenEXR frames, not to " + frames);
    }
  }
  if (!s.data_type.empty() && !Is(format, "openexr")) {
    Refuse("--data-type", s.data_type, "it applies to OpenEXR frames, not to " + frames);
  }
  if (s.jpeg_quality != 0 && !Is(format, "jpeg")) {
    Refuse("--jpeg-quality", std::to_string(s.jpeg_quality),
           "it applies to JPEG frames, not to " + frames);
  }
}

OIIO::TypeDesc StoredType(const ImageFormat& format, const ImageSettings& s, int bits) {
  if (s.data_type == "half") return OIIO::TypeDesc::HALF;
  if (s.data_type == "float") return OIIO::TypeDesc::FLOAT;
  return ChannelTypeFor(format, bits);
}

bool SaysColour(const ImageFormat& format, const OIIO::TypeDesc& stored, const std::string& name) {
  if (name.empty()) return false;
  const std::string canonical = CanonicalColourName(name);
  if (canonical == DefaultColourOf(format, stored)) return true;
  // The image library's PNG writer keeps any name in a text chunk beside its own chunks.
  if (Is(format, "png")) return true;
  if (Is(format, "openexr")) return !InteropIdOf(canonical).empty();
  // TIFF says sRGB by Exif's colour space only, and the writer writes no Exif (see
  // ImageWriter): TIFF files are taken for what their channels suggest.
  return false;
}

void ApplyImageSettings(const ImageFormat& format, const ImageSettings& s, OIIO::ImageSpec& spec) {
  if (!s.compression.empty()) {
    if (Is(format, "png")) {
      spec.attribute("png:compressionLevel", std::stoi(s.compression));
    } else {
      spec.attribute("compression", s.compression);
    }
  }
  if (s.jpeg_quality != 0) spec.attribute("Compression", "jpeg:" + std::to_string(s.jpeg_quality));

  const ImageMetadata& m = s.metadata;
  if (!m.colour_space.empty()) {
    if (Is(format, "openexr")) {
      // The library's OpenEXR writer keeps no colour space of its own name.
      const std::string id = InteropIdOf(m.colour_space);
      if (!id.empty()) spec.attribute("colorInteropID", id);
    } else {
      spec.attribute("oiio:ColorSpace", m.colour_space);
    }
  }
  // A profile describes the values, which are the layer's own: kept where the library's
  // writer keeps one (its PNG writer does not).
  if (!m.icc_profile.empty() && (Is(format, "tiff") || Is(format, "jpeg"))) {
    spec.attribute("ICCProfile", OIIO::TypeDesc(OIIO::TypeDesc::UINT8, int(m.icc_profile.size())),
                   m.icc_profile.data());
  }
  if (s.frame_rate.num > 0 && Is(format, "openexr")) {
    const int rate[2] = {static_cast<int>(s.frame_rate.num), static_cast<int>(s.frame_rate.den)};
    spec.attribute("FramesPerSecond", OIIO::TypeRational, rate);
  }
  const float aspect = static_cast<float>(s.pixel_aspect.value());
  spec.attribute("PixelAspectRatio", aspect);
  if (m.x_resolution > 0) {
    if (Is(format, "openexr")) {
      // OpenEXR's density is pixels per inch, across.
      const float per_inch = m.resolution_unit == "cm"     ? m.x_resolution * 2.54f
                             : m.resolution_unit == "inch" ? m.x_resolution
                                                           : 0.0f;
      if (per_inch > 0) spec.attribute("XResolution", per_inch);
    } else {
      spec.attribute("XResolution", m.x_resolution);
      spec.attribute("YResolution", m.x_resolution * aspect);
      // The JPEG writer knows inches as "in" only.
      spec.attribute("ResolutionUnit", m.resolution_unit == "inch" && !Is(format, "png")
                                           ? std::string("in")
                                           : m.resolution_unit);
    }
  }
}

}  // namespace undulor_render

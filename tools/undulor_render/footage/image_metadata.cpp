#include "tools/undulor_render/footage/image_metadata.h"

#include <utility>

namespace undulor_render {

namespace {

// OpenEXR files name their colour space by the interchange identifiers of the Color
// Interop Forum, as "colorInteropID"; the image library's reader assumes linear light
// without one.
constexpr std::pair<const char*, const char*> kInteropIds[] = {
    {"linear", "lin_rec709_scene"},
    {"sRGB", "srgb_rec709_scene"},
    {"GammaCorrected2.2", "g22_rec709_scene"},
    {"GammaCorrected1.8", "g18_rec709_scene"},
};

}  // namespace

int OrientationOf(const OIIO::ImageSpec& spec) {
  const int orientation = spec.get_int_attribute("Orientation", 1);
  return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

ImageMetadata MetadataOf(const OIIO::ImageSpec& spec) {
  ImageMetadata m;
  m.colour_space = CanonicalColourName(spec.get_string_attribute("oiio:ColorSpace"));
  const std::string interop = spec.get_string_attribute("colorInteropID");
  for (const auto& [name, id] : kInteropIds) {
    if (interop == id) m.colour_space = name;
  }
  if (const OIIO::ParamValue* icc = spec.find_attribute("ICCProfile");
      icc && icc->type().basetype == OIIO::TypeDesc::UINT8 && icc->type().arraylen > 0) {
    const auto* bytes = static_cast<const unsigned char*>(icc->data());
    m.icc_profile.assign(bytes, bytes + icc->type().arraylen);
  }
  m.x_resolution = spec.get_float_attribute("XResolution", 0.0f);
  m.y_resolution = spec.get_float_attribute("YResolution", 0.0f);
  // One name a unit: the library's readers say "in" or "inch".
  m.resolution_unit = spec.get_string_attribute("ResolutionUnit", "none");
  if (m.resolution_unit == "in") m.resolution_unit = "inch";
  if (!(m.x_resolution > 0) || !(m.y_resolution > 0)) m.x_resolution = m.y_resolution = 0;
  if (TurnsAQuarter(OrientationOf(spec))) std::swap(m.x_resolution, m.y_resolution);
  return m;
}

std::string InteropIdOf(const std::string& colour_space) {
  for (const auto& [name, id] : kInteropIds) {
    if (colour_space == name) return id;
  }
  return "";
}

}  // namespace undulor_render

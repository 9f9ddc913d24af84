#include "tools/undulor_render/common/image_formats.h"

#include <algorithm>
#include <cctype>

#include "tools/undulor_render/common/library_messages.h"
#include "tools/undulor_render/common/tool_error.h"

namespace undulor_render {

namespace {

using OIIO::TypeDesc;

struct Entry {
  ImageFormat format;
  const char* extensions;  // for the list in messages
};

// Each has been seen to report every failure, to write through a file we own and to
// store alpha as said here. Others the library has are refused: GIF keeps one bit of
// alpha, ICO frames of at most 256 pixels, and several take no file of ours to write in.
const std::vector<Entry>& Entries() {
  static const std::vector<Entry> entries = {
      {{"png", "PNG", {TypeDesc::UINT8, TypeDesc::UINT16}, AlphaStore::kStraight, ""}, ".png"},
      {{"tiff", "TIFF", {}, AlphaStore::kStraight, ""}, ".tif, .tiff"},
      {{"openexr", "OpenEXR", {TypeDesc::HALF, TypeDesc::FLOAT}, AlphaStore::kAssociated, "linear"},
       ".exr"},
      {{"jpeg", "JPEG", {TypeDesc::UINT8}, AlphaStore::kNone, "sRGB"}, ".jpg, .jpeg"},
      {{"jpeg2000", "JPEG 2000", {TypeDesc::UINT8, TypeDesc::UINT16}, AlphaStore::kStraight, ""},
       ".jp2, .j2k"},
      {{"targa", "Targa", {TypeDesc::UINT8}, AlphaStore::kStraight, ""}, ".tga"},
      {{"bmp", "BMP", {TypeDesc::UINT8}, AlphaStore::kStraight, ""}, ".bmp"},
      {{"hdr", "Radiance HDR", {TypeDesc::FLOAT}, AlphaStore::kNone, "linear"}, ".hdr"},
      {{"pnm", "PNM", {TypeDesc::UINT8}, AlphaStore::kNone, "Rec709"}, ".ppm, .pnm"},
  };
  return entries;
}

// Channel types for a depth, best first: the first the format keeps is written. Half
// floats hold 8-bit values exactly but not 16-bit ones.
std::vector<TypeDesc> Candidates(int bits) {
  if (bits <= 8) return {TypeDesc::UINT8, TypeDesc::UINT16, TypeDesc::HALF, TypeDesc::FLOAT};
  if (bits <= 16) return {TypeDesc::UINT16, TypeDesc::FLOAT};
  return {TypeDesc::FLOAT, TypeDesc::HALF, TypeDesc::UINT16};
}

}  // namespace

std::string WrittenFormatList() {
  std::string list;
  for (const Entry& e : Entries()) {
    list += (list.empty() ? "" : ", ") + std::string(e.format.name) + " (" + e.extensions + ")";
  }
  return list;
}

const ImageFormat& OutputFormatFor(const std::string& path) {
  auto out = OIIO::ImageOutput::create(path);
  if (!out) {
    FirstLineOf(OIIO::geterror());  // cleared, so that it does not turn up later
    throw UsageError("cannot write " + path + ": no image format for that name; the formats are " +
                     WrittenFormatList());
  }
  const std::string library_name = out->format_name();
  for (const Entry& e : Entries()) {
    if (library_name == e.format.library_name) return e.format;
  }
  std::string shown = library_name;
  for (char& c : shown) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  throw UsageError("cannot write " + path + ": undulor-render does not write " + shown +
                   " files; it writes " + WrittenFormatList());
}

OIIO::TypeDesc ChannelTypeFor(const ImageFormat& format, int bits) {
  for (const TypeDesc& type : Candidates(bits)) {
    if (format.kept.empty() ||
        std::find(format.kept.begin(), format.kept.end(), type) != format.kept.end()) {
      return type;
    }
  }
  return format.kept.back();
}

OIIO::TypeDesc NaturalType(int bits) { return Candidates(bits).front(); }

std::string DefaultColourOf(const ImageFormat& format, const OIIO::TypeDesc& stored) {
  if (*format.colour) return format.colour;
  return ColourOfUntagged(
      stored.basetype == TypeDesc::FLOAT || stored.basetype == TypeDesc::HALF ? 32 : 8);
}

std::string ColourOfUntagged(int bits) { return bits >= 32 ? "linear" : "sRGB"; }

bool ReadsAssociated(const std::string& library_format, const OIIO::ImageSpec& spec) {
  // A reader that keeps straight colour when asked says so; TIFF, Targa and PNG do.
  if (spec.get_int_attribute("oiio:UnassociatedAlpha", 0) != 0) return false;
  // JPEG 2000's keeps it without saying so; the others hand over what the file holds
  // untouched, from formats whose files are straight by custom.
  static const char* const kStraightAsStored[] = {"jpeg2000", "bmp", "ico", "sgi", "gif", "psd"};
  for (const char* name : kStraightAsStored) {
    if (library_format == name) return false;
  }
  // Otherwise the library's rule: colour comes multiplied by alpha (OpenEXR, associated
  // TIFF and Targa files, and the rest).
  return true;
}

}  // namespace undulor_render

// Image files in and out through OpenImageIO. In memory an image is a float RGBA buffer
// in unit scale with straight colour, as the stand-in host holds pixels.
#pragma once

#include <functional>
#include <string>

#include <OpenImageIO/imagebuf.h>

namespace undulor_render {

struct InputImage {
  OIIO::ImageBuf rgba;  // four float channels
  int bits = 8;         // the file's depth: 8, 16 or 32
};

// Any image the library reads; one channel is grey, no alpha is opaque. Alpha is read as
// the file stores it, never multiplied in or out. Throws a failure naming the file.
InputImage ReadImage(const std::string& path);

// Settings of the image library for a renderer that reads one image and writes one frame
// at a time. Call once, before any file is opened.
void ConfigureImageLibrary();

// Throws a failure when no image format writes files of that name.
void CheckWritableImageName(const std::string& path);

// Writes `rgba` whole or not at all, at `bits` per channel where the format can hold
// them, else in the nearest channel type it can. Returns the channel type written.
// Throws a failure naming the file.
OIIO::TypeDesc WriteImage(const std::string& path, const OIIO::ImageBuf& rgba, int bits);

// Fills one row of float RGBA, unit scale, straight colour: width * 4 floats.
using RowSource = std::function<void(int y, float* rgba)>;

// WriteImage for an image that is produced a row at a time, so that no whole copy of it
// is ever held.
OIIO::TypeDesc WriteRows(const std::string& path, int width, int height, int bits,
                         const RowSource& rows);

// The channel type a depth is stored in where the format allows: uint8, uint16, float.
OIIO::TypeDesc NaturalType(int bits);

// `image` filtered to width x height; `filter` as the library names them, empty for its
// default (a sharp one, and slow for large reductions).
OIIO::ImageBuf ResizeImage(const OIIO::ImageBuf& image, int width, int height,
                           const std::string& filter = "");

}  // namespace undulor_render

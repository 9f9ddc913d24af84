// Image files in through OpenImageIO, and the library's settings. In memory an image is
// a float RGBA buffer in unit scale with straight colour, as the stand-in host holds
// pixels. Files are written by image_writer.h.
#pragma once

#include <string>

#include <OpenImageIO/imagebuf.h>

namespace undulor_render {

struct InputImage {
  OIIO::ImageBuf rgba;     // four float channels
  int bits = 8;            // the file's depth: 8, 16 or 32
  bool has_alpha = false;  // the file has an alpha channel
  std::string path;        // the file read, for messages; empty for a video's picture
};

// Any image the library reads; one channel is grey, no alpha is opaque. Colour that the
// file holds multiplied by alpha (OpenEXR, associated TIFF) is divided by it once, to
// the straight colour the host's worlds hold, and the picture is turned upright as its
// orientation says. An error or a warning of the library fails the read. Throws a
// failure naming the file.
InputImage ReadImage(const std::string& path);

// Settings of the image library for a renderer that reads one image and writes one frame
// at a time. Call once, before any file is opened.
void ConfigureImageLibrary();

// `image` filtered to width x height; `filter` as the library names them, empty for its
// default (a sharp one, and slow for large reductions). On `threads` of the library's
// (0: all of them), or on the caller's alone (1).
OIIO::ImageBuf ResizeImage(const OIIO::ImageBuf& image, int width, int height,
                           const std::string& filter = "", int threads = 0);

}  // namespace undulor_render

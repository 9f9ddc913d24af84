// Frames into image files through the image library, a row at a time, with every
// failure of the library, the file system and the rename reported as one failure
// naming the file.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imageio.h>

#include "tools/undulor_render/common/image_formats.h"
#include "tools/undulor_render/output/image_settings.h"

namespace undulor_render {

// What is written: the frame's size, the depth it was rendered at, and whether its alpha
// is kept (false when every pixel is opaque and the layer had none: RGB is written).
struct FrameShape {
  int width = 0;
  int height = 0;
  int bits = 8;
  bool alpha = true;
};

class ByteSink;
class OutputFile;

class ImageWriter {
 public:
  // Opens `path` for a frame of `shape` under its temporary name. Throws a failure
  // naming `path`.
  ImageWriter(const std::string& path, const FrameShape& shape,
              const ImageSettings& settings = {});
  ~ImageWriter();
  ImageWriter(const ImageWriter&) = delete;
  ImageWriter& operator=(const ImageWriter&) = delete;

  // The next row, float RGBA in unit scale with straight colour: width x 4 values.
  void WriteRow(const float* rgba);
  // The next row as the file holds it: width x channels() values of stored(), alpha as
  // alpha_store() says, for a caller whose pixels are that already.
  void WriteStoredRow(const void* row);
  // Closes the file, checks that all of it reached the disk and gives it its name;
  // `committed` runs at once after, before a stop can tell of it.
  void Finish(const std::function<void()>& committed = {});

  // The channel type the file holds.
  OIIO::TypeDesc stored() const { return stored_; }
  int channels() const { return channels_; }
  AlphaStore alpha_store() const { return alpha_; }

  // Writes a blank frame of `shape` into nothing and makes a file in the folder, so
  // that a format that cannot hold the frame, or a folder that takes no file, is found
  // before anything is rendered. Returns the channel type the file would hold.
  static OIIO::TypeDesc Check(const std::string& path, const FrameShape& shape,
                              const ImageSettings& settings = {});

 private:
  ImageWriter(const std::string& path, const FrameShape& shape, const ImageSettings& settings,
              bool trial);
  static OIIO::TypeDesc Trial(const std::string& path, const FrameShape& shape,
                              const ImageSettings& settings);
  [[noreturn]] void Fail(const std::string& why);
  void CheckLibrary(bool ok);

  std::string path_;
  FrameShape shape_;
  const ImageFormat& format_;
  std::unique_ptr<OutputFile> file_;  // none for a trial: what it writes goes nowhere
  std::unique_ptr<ByteSink> sink_;
  std::unique_ptr<OIIO::ImageOutput> out_;
  OIIO::TypeDesc stored_;
  int channels_ = 4;
  AlphaStore alpha_;  // as the format stores it, or none when the frame keeps no alpha
  int next_row_ = 0;
  std::vector<float> row_;
  std::vector<unsigned char> converted_;
};

// Fills one row of float RGBA, unit scale, straight colour: width * 4 floats.
using RowSource = std::function<void(int y, float* rgba)>;

// A whole image written a row at a time, so that no whole copy of it is held. Returns
// the channel type written.
OIIO::TypeDesc WriteRows(const std::string& path, const FrameShape& shape, const RowSource& rows,
                         const ImageSettings& settings = {},
                         const std::function<void()>& committed = {});

// A float RGBA image with straight colour, written whole or not at all.
OIIO::TypeDesc WriteImage(const std::string& path, const OIIO::ImageBuf& rgba, int bits,
                          const ImageSettings& settings = {});

}  // namespace undulor_render

// Colour from the layer's space into the output's, on the way out, through the colour
// configuration (OpenImageIO's colour management): a frame's rows as they are written,
// or a whole image. The effect renders in the layer's own values; only files are
// converted.
#pragma once

#include <OpenImageIO/color.h>
#include <OpenImageIO/imagebuf.h>

#include <optional>
#include <string>
#include <vector>

namespace undulor_render {

class ColourConversion {
 public:
  // None: values go out as they are.
  ColourConversion() = default;
  // From one named space to another; none when they are the same name. Nothing when the
  // configuration cannot convert between them.
  static std::optional<ColourConversion> Between(const std::string& from, const std::string& to);

  bool converts() const { return !steps_.empty(); }
  // The colour of `width` straight RGBA pixels, in place; alpha untouched.
  void ApplyToRow(float* rgba, int width) const;
  // The same for a float RGBA image in memory.
  void ApplyToImage(OIIO::ImageBuf& rgba) const;

 private:
  std::vector<OIIO::ColorProcessorHandle> steps_;  // applied in order
};

}  // namespace undulor_render

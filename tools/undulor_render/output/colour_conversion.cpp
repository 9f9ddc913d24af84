#include "tools/undulor_render/output/colour_conversion.h"

#include <OpenImageIO/imagebufalgo.h>

#include "tools/undulor_render/common/colour_spaces.h"

namespace undulor_render {

std::optional<ColourConversion> ColourConversion::Between(const std::string& from,
                                                          const std::string& to) {
  ColourConversion conversion;
  if (CanonicalColourName(from) == CanonicalColourName(to)) return conversion;
  OIIO::ColorConfig& config = SharedColourConfig();
  if (OIIO::ColorProcessorHandle direct = config.createColorProcessor(from, to)) {
    conversion.steps_.push_back(direct);
  } else {
    // The built-in spaces convert only to and from linear light: through it, then.
    const std::string linear = SceneLinearName();
    OIIO::ColorProcessorHandle in = config.createColorProcessor(from, linear);
    OIIO::ColorProcessorHandle out = config.createColorProcessor(linear, to);
    if (in && out) conversion.steps_ = {in, out};
  }
  config.geterror();  // the caller says why, naming both
  if (conversion.steps_.empty()) return std::nullopt;
  return conversion;
}

void ColourConversion::ApplyToRow(float* rgba, int width) const {
  constexpr OIIO::stride_t kChannel = sizeof(float), kPixel = 4 * sizeof(float);
  for (const OIIO::ColorProcessorHandle& step : steps_) {
    step->apply(rgba, width, 1, 3, kChannel, kPixel, kPixel * width);
  }
}

void ColourConversion::ApplyToImage(OIIO::ImageBuf& rgba) const {
  for (const OIIO::ColorProcessorHandle& step : steps_) {
    OIIO::ImageBufAlgo::colorconvert(rgba, rgba, step.get(), false);
  }
}

}  // namespace undulor_render

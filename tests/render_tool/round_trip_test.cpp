// Files through the program at amplitude 0, for each format and way of holding alpha:
// the layer comes back as it went in. Colour that a file holds multiplied by alpha is
// divided once on the way in and multiplied once on the way out in the formats whose
// rule that is; straight files stay straight. Within one step of the host's 16-bit
// range (0 to 32768) where the file's depth is finer than the host's.
#include <gtest/gtest.h>

#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>

#include <algorithm>
#include <string>
#include <vector>

#include "run_tool.h"

namespace {

using render_tool_test::RunTool;
using render_tool_test::ScratchDir;
using render_tool_test::TestName;
using render_tool_test::ToolRun;

enum class Alpha { kStraight, kAssociated, kNone };

struct Case {
  const char* name;
  const char* input;  // its extension chooses the format
  OIIO::TypeDesc type;
  Alpha alpha;  // how the input file holds it
  const char* output;
  Alpha output_alpha;  // how the output's format holds it
  double tolerance;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

constexpr double k8 = 0.5 / 255;
constexpr double k16 = 1.0 / 32768 + 0.5 / 65535;  // the host's step, and the file's rounding
constexpr double kFloat = 1e-6;

// Colour in fine steps, so that a lost bit shows, and alpha from 0 to 1 in eighths.
void WriteInput(const std::string& path, const Case& c) {
  const int w = 48, h = 32;
  const int channels = c.alpha == Alpha::kNone ? 3 : 4;
  OIIO::ImageSpec spec(w, h, channels, c.type);
  if (channels == 4) {
    spec.alpha_channel = 3;
    if (c.alpha == Alpha::kStraight) spec.attribute("oiio:UnassociatedAlpha", 1);
  }
  OIIO::ImageBuf image(spec);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float a = channels == 4 ? float((x + 3 * y) % 9) / 8 : 1.0f;
      const float colour[3] = {float((x * 1237 + y * 71) % 4096) / 4095,
                               float((x * 31 + y * 2011) % 4096) / 4095, float(x + y) / (w + h)};
      float px[4];
      for (int k = 0; k < 3; ++k) px[k] = c.alpha == Alpha::kAssociated ? colour[k] * a : colour[k];
      px[3] = a;
      image.setpixel(x, y, px);
    }
  }
  ASSERT_TRUE(image.write(path)) << image.geterror();
}

// A file read as it stores its pixels, then with colour multiplied by alpha if it holds
// them straight: the same image held either way reads the same. An opaque frame may be
// written without alpha.
OIIO::ImageBuf ReadAssociated(const std::string& path, Alpha alpha) {
  OIIO::ImageSpec config;
  config.attribute("oiio:UnassociatedAlpha", 1);
  OIIO::ImageBuf image(path, 0, 0, nullptr, &config);
  image.read(0, 0, true, OIIO::TypeDesc::FLOAT);
  if (alpha == Alpha::kStraight && image.spec().nchannels == 4) {
    for (OIIO::ImageBuf::Iterator<float> p(image); !p.done(); ++p) {
      for (int k = 0; k < 3; ++k) p[k] = p[k] * p[3];
    }
  }
  return image;
}

class RoundTrip : public testing::TestWithParam<Case> {};

TEST_P(RoundTrip, AtAmplitudeZeroGivesTheInputBack) {
  const Case& c = GetParam();
  ScratchDir dir;
  WriteInput(dir / c.input, c);
  for (const char* quality : {"best", "draft"}) {
    SCOPED_TRACE(quality);
    // In the input's colour space: its values, not a conversion of them, are compared.
    const ToolRun run = RunTool({dir / c.input, "--amplitude", "0", "--quality", quality,
                                 "--colorspace", "input", "-q", "-o", dir / c.output});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
    const OIIO::ImageBuf in = ReadAssociated(dir / c.input, c.alpha);
    const OIIO::ImageBuf out = ReadAssociated(dir / c.output, c.output_alpha);
    ASSERT_FALSE(in.has_error()) << in.geterror();
    ASSERT_FALSE(out.has_error()) << out.geterror();
    ASSERT_EQ(out.spec().width, in.spec().width);
    ASSERT_EQ(out.spec().height, in.spec().height);
    // The output may carry an alpha of 1 that the input had none of.
    const int channels = std::min(in.spec().nchannels, out.spec().nchannels);
    const auto r = OIIO::ImageBufAlgo::compare(
        in, out, float(c.tolerance), float(c.tolerance),
        OIIO::ROI(0, in.spec().width, 0, in.spec().height, 0, 1, 0, channels));
    EXPECT_EQ(r.nfail, 0u) << "the most by " << r.maxerror << " at (" << r.maxx << ", " << r.maxy
                           << ") channel " << r.maxc;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, RoundTrip,
    testing::Values(Case{"PNG 8 bits", "in.png", OIIO::TypeDesc::UINT8, Alpha::kStraight, "out.png",
                         Alpha::kStraight, k8},
                    Case{"PNG 16 bits", "in.png", OIIO::TypeDesc::UINT16, Alpha::kStraight,
                         "out.png", Alpha::kStraight, k16},
                    Case{"TIFF 8 bits straight", "in.tif", OIIO::TypeDesc::UINT8, Alpha::kStraight,
                         "out.tif", Alpha::kStraight, k8},
                    Case{"TIFF 16 bits associated", "in.tif", OIIO::TypeDesc::UINT16,
                         Alpha::kAssociated, "out.tif", Alpha::kStraight, k16},
                    Case{"TIFF float associated", "in.tif", OIIO::TypeDesc::FLOAT,
                         Alpha::kAssociated, "out.tif", Alpha::kStraight, kFloat},
                    Case{"OpenEXR half", "in.exr", OIIO::TypeDesc::HALF, Alpha::kAssociated,
                         "out.exr", Alpha::kAssociated, kFloat},
                    Case{"OpenEXR float", "in.exr", OIIO::TypeDesc::FLOAT, Alpha::kAssociated,
                         "out.exr", Alpha::kAssociated, kFloat},
                    Case{"Targa", "in.tga", OIIO::TypeDesc::UINT8, Alpha::kStraight, "out.tga",
                         Alpha::kStraight, k8},
                    Case{"JPEG 2000 16 bits", "in.jp2", OIIO::TypeDesc::UINT16, Alpha::kStraight,
                         "out.jp2", Alpha::kStraight, k16},
                    Case{"associated TIFF to straight PNG", "in.tif", OIIO::TypeDesc::UINT16,
                         Alpha::kAssociated, "out.png", Alpha::kStraight, k16},
                    Case{"straight PNG to associated OpenEXR", "in.png", OIIO::TypeDesc::UINT16,
                         Alpha::kStraight, "out.exr", Alpha::kAssociated, k16},
                    Case{"JPEG, no alpha", "in.jpg", OIIO::TypeDesc::UINT8, Alpha::kNone, "out.png",
                         Alpha::kStraight, k8},
                    Case{"HDR, no alpha", "in.hdr", OIIO::TypeDesc::FLOAT, Alpha::kNone, "out.exr",
                         Alpha::kAssociated, kFloat},
                    Case{"PNM, no alpha", "in.ppm", OIIO::TypeDesc::UINT8, Alpha::kNone, "out.ppm",
                         Alpha::kNone, k8}),
    [](const auto& p) { return TestName(p.param.name); });

}  // namespace

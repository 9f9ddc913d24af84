// What the frames' files hold beside their pixels, through the real program: each
// format's own settings, and what the layer's file said of its pixels (ICC profile,
// resolution, pixel aspect, orientation), in each format's way of saying it. (Channels:
// channels_test.cpp; colour spaces: colour_test.cpp.)
#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_tool.h"

namespace {

using render_tool_test::RunTool;
using render_tool_test::ScratchDir;
using render_tool_test::ToolRun;

// A picture with smooth colour and texture, so that compression has work to do.
OIIO::ImageBuf Picture(int w, int h, int channels) {
  OIIO::ImageBuf image(OIIO::ImageSpec(w, h, channels, OIIO::TypeDesc::FLOAT));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float px[4] = {float(x) / w, float(y) / h, float((x * 7 + y * 13) % 32) / 31,
                           float(x + y) / float(w + h)};
      image.setpixel(x, y, px);
    }
  }
  return image;
}

void Write(OIIO::ImageBuf image, const std::string& path, OIIO::TypeDesc type) {
  ASSERT_TRUE(image.write(path, type)) << image.geterror();
}

OIIO::ImageSpec SpecOf(const std::string& path) {
  auto in = OIIO::ImageInput::open(path);
  EXPECT_TRUE(in) << path << ": " << OIIO::geterror();
  return in ? in->spec() : OIIO::ImageSpec();
}

// The smallest ICC profile libpng takes: a display profile's header, D50 as its
// illuminant, no tags.
std::vector<unsigned char> IccProfile() {
  std::vector<unsigned char> p(132, 0);
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[at + size_t(i)] = static_cast<unsigned char>(v >> (24 - 8 * i));
  };
  put(0, 132);
  put(8, 0x02100000);
  put(12, 0x6D6E7472);  // 'mntr'
  put(16, 0x52474220);  // 'RGB '
  put(20, 0x58595A20);  // 'XYZ '
  put(36, 0x61637370);  // 'acsp'
  put(68, 0x0000F6D6);  // D50
  put(72, 0x00010000);
  put(76, 0x0000D32D);
  return p;
}

std::vector<unsigned char> IccOf(const OIIO::ImageSpec& spec) {
  const OIIO::ParamValue* icc = spec.find_attribute("ICCProfile");
  if (!icc) return {};
  const auto* bytes = static_cast<const unsigned char*>(icc->data());
  return std::vector<unsigned char>(bytes, bytes + icc->type().arraylen);
}

TEST(FileSettings, EachFormatTakesItsOwnSettings) {
  ScratchDir dir;
  Write(Picture(96, 64, 3), dir / "in.png", OIIO::TypeDesc::UINT8);
  auto render = [&](const std::string& out, std::vector<std::string> settings) {
    std::vector<std::string> args = {dir / "in.png", "--amplitude", "0", "-q", "-o", dir / out};
    args.insert(args.end(), settings.begin(), settings.end());
    const ToolRun run = RunTool(args);
    EXPECT_EQ(run.status, 0) << run.err;
    return std::filesystem::file_size(dir / out);
  };
  EXPECT_GT(render("none.png", {"--compression", "0"}), render("most.png", {"--compression", "9"}));
  EXPECT_GT(render("fine.jpg", {"--jpeg-quality", "98"}),
            render("coarse.jpg", {"--jpeg-quality", "10"}));
  render("piz.exr", {"--compression", "piz", "--data-type", "float"});
  const OIIO::ImageSpec exr = SpecOf(dir / "piz.exr");
  EXPECT_EQ(exr.get_string_attribute("compression"), "piz");
  EXPECT_EQ(exr.format, OIIO::TypeDesc::FLOAT);
  render("half.exr", {"--data-type", "half"});
  EXPECT_EQ(SpecOf(dir / "half.exr").format, OIIO::TypeDesc::HALF);
  render("lzw.tif", {"--compression", "lzw"});
  EXPECT_EQ(SpecOf(dir / "lzw.tif").get_string_attribute("compression"), "lzw");
}

// The layer's profile and resolution describe the frames too: kept in each format that
// holds them, the resolution halved with the frame. (The image library's PNG writer
// keeps no profile.)
TEST(FileSettings, TheLayersProfileAndResolutionGoWhereTheFormatHoldsThem) {
  ScratchDir dir;
  OIIO::ImageBuf in = Picture(40, 24, 3);
  const std::vector<unsigned char> icc = IccProfile();
  in.specmod().attribute("ICCProfile", OIIO::TypeDesc(OIIO::TypeDesc::UINT8, int(icc.size())),
                         icc.data());
  in.specmod().attribute("XResolution", 300.0f);
  in.specmod().attribute("YResolution", 300.0f);
  in.specmod().attribute("ResolutionUnit", "inch");
  Write(in, dir / "in.tif", OIIO::TypeDesc::UINT8);
  for (const char* out : {"out.png", "out.tif", "out.jpg"}) {
    SCOPED_TRACE(out);
    for (const char* downsample : {"1", "2"}) {
      const ToolRun run = RunTool(
          {dir / "in.tif", "--amplitude", "0", "--downsample", downsample, "-q", "-o", dir / out});
      ASSERT_EQ(run.status, 0) << run.err;
      const OIIO::ImageSpec spec = SpecOf(dir / out);
      if (std::string(out) != "out.png") {
        EXPECT_EQ(IccOf(spec), icc);
      }
      EXPECT_NEAR(spec.get_float_attribute("XResolution"), 300.0 / std::stoi(downsample), 0.1);
      EXPECT_NEAR(spec.get_float_attribute("YResolution"), 300.0 / std::stoi(downsample), 0.1);
      const std::string unit = spec.get_string_attribute("ResolutionUnit");
      EXPECT_TRUE(unit == "in" || unit == "inch") << unit;
    }
  }
}

// OpenEXR keeps the pixel aspect, stretched by a downsampling that is not the same both
// ways, and a sequence's rate. (Colour spaces: colour_test.cpp.)
TEST(FileSettings, ThePixelAspectAndTheRateAreKept) {
  ScratchDir dir;
  Write(Picture(40, 24, 3), dir / "srgb.png", OIIO::TypeDesc::UINT8);
  for (const auto& [options, aspect] : std::vector<std::pair<std::vector<std::string>, float>>{
           {{"--pixel-aspect", "2"}, 2.0f},
           {{"--pixel-aspect", "2", "--downsample", "2,1"}, 4.0f}}) {
    std::vector<std::string> args = {dir / "srgb.png", "--amplitude", "0", "-q", "-o",
                                     dir / "p.exr"};
    args.insert(args.end(), options.begin(), options.end());
    ASSERT_EQ(RunTool(args).status, 0);
    EXPECT_FLOAT_EQ(SpecOf(dir / "p.exr").get_float_attribute("PixelAspectRatio"), aspect);
  }
  // A sequence keeps its rate, and is read back at it.
  ASSERT_EQ(RunTool({dir / "srgb.png", "--frames", "0-1", "--fps", "23.976", "-q", "-o",
                     dir / "s.#.exr"})
                .status,
            0);
  int rate[2] = {0, 0};
  ASSERT_TRUE(SpecOf(dir / "s.1.exr").getattribute("FramesPerSecond", OIIO::TypeRational, rate));
  EXPECT_EQ(rate[0], 24000);
  EXPECT_EQ(rate[1], 1001);
}

// A photograph that says it is to be seen turned is rendered upright.
TEST(FileSettings, AnOrientationIsAppliedToTheLayer) {
  ScratchDir dir;
  OIIO::ImageBuf in = Picture(40, 24, 3);
  in.specmod().attribute("Orientation", 6);  // turned a quarter clockwise to be seen
  Write(in, dir / "turned.jpg", OIIO::TypeDesc::UINT8);
  const ToolRun run = RunTool({dir / "turned.jpg", "--amplitude", "0", "-q", "-o", dir / "up.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  OIIO::ImageBuf up(dir / "up.png");
  ASSERT_TRUE(up.read(0, 0, true, OIIO::TypeDesc::FLOAT)) << up.geterror();
  EXPECT_EQ(up.spec().width, 24);
  EXPECT_EQ(up.spec().height, 40);
  EXPECT_EQ(up.spec().get_int_attribute("Orientation", 1), 1);
  OIIO::ImageBuf file(dir / "turned.jpg");
  ASSERT_TRUE(file.read(0, 0, true, OIIO::TypeDesc::FLOAT));
  const OIIO::ImageBuf expected = OIIO::ImageBufAlgo::reorient(file);
  const auto r = OIIO::ImageBufAlgo::compare(up, expected, 0.5f / 255, 0.5f / 255);
  EXPECT_EQ(r.nfail, 0u) << "the most by " << r.maxerror;
}

}  // namespace

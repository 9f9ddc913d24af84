// What each frame's file holds, chosen once for the whole render before its first frame:
// the channels (RGBA whenever the layer or the effect can make alpha below 1, so that a
// tool reading the sequence by its first frame loses nothing), and OpenEXR's channel type
// (a float input's own unless --data-type says otherwise).
#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "media_fixtures.h"
#include "run_tool.h"

namespace {

using footage_test::ProbeVideo;
using render_tool_test::RunTool;
using render_tool_test::ScratchDir;
using render_tool_test::TestName;
using render_tool_test::ToolRun;

constexpr int kWidth = 48, kHeight = 32;

// A smooth picture, RGB or RGBA, stored as `type`.
void WritePicture(const std::string& path, int channels, OIIO::TypeDesc type) {
  OIIO::ImageBuf image(OIIO::ImageSpec(kWidth, kHeight, channels, OIIO::TypeDesc::FLOAT));
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const float px[4] = {float(x) / kWidth, float(y) / kHeight, 0.5f, 0.5f + float(x) / 100};
      image.setpixel(x, y, px);
    }
  }
  ASSERT_TRUE(image.write(path, type)) << image.geterror();
}

OIIO::ImageSpec SpecOf(const std::string& path) {
  auto in = OIIO::ImageInput::open(path);
  EXPECT_TRUE(in) << path << ": " << OIIO::geterror();
  return in ? in->spec() : OIIO::ImageSpec();
}

// Whether the file's every pixel is opaque.
bool Opaque(const std::string& path) {
  OIIO::ImageBuf image(path);
  EXPECT_TRUE(image.read(0, 0, true, OIIO::TypeDesc::FLOAT)) << image.geterror();
  if (image.spec().alpha_channel < 0) return true;
  for (OIIO::ImageBuf::ConstIterator<float> p(image); !p.done(); ++p) {
    if (p[image.spec().alpha_channel] < 1.0f) return false;
  }
  return true;
}

// Rings that pull transparency in from outside the layer after the first frames.
const std::vector<std::string> kRings = {"--pulse", "0:0,0.1:100,0.2:0", "--span",
                                         "0.2",     "--amplitude",       "2000"};

struct ChannelCase {
  const char* name;
  const char* input;  // rgb.png or rgba.png
  std::vector<std::string> controls;
  int channels;      // of every frame
  const char* note;  // the summary's
};

void PrintTo(const ChannelCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const char kRgbNote[] = "RGB: the layer is opaque and the controls leave it so";

const std::vector<ChannelCase>& ChannelCases() {
  static const std::vector<ChannelCase> cases = {
      {"an opaque layer at amplitude 0", "rgb.png", {"--amplitude", "0"}, 3, kRgbNote},
      {"an opaque layer with a level that never changes",
       "rgb.png",
       {"--pulse", "0:40,1:40", "--amplitude", "2000"},
       3,
       kRgbNote},
      {"an opaque layer with a time span of 0", "rgb.png", With(kRings, {"--span", "0"}), 3,
       kRgbNote},
      {"a layer with alpha", "rgba.png", {"--amplitude", "0"}, 4, "RGBA"},
      {"rings that reach the edges only in later frames", "rgb.png", kRings, 4, "RGBA"},
      {"the bump map, whose grey is its alpha too", "rgb.png", {"--bump"}, 4, "RGBA"},
      {"the bump map switched on later", "rgb.png", {"--bump=0:0,0.1:1"}, 4, "RGBA"},
  };
  return cases;
}

class ChannelsOnce : public testing::TestWithParam<ChannelCase> {};

TEST_P(ChannelsOnce, EveryFrameOfTheSequenceHasTheSameChannels) {
  const ChannelCase& c = GetParam();
  ScratchDir dir;
  WritePicture(dir / "rgb.png", 3, OIIO::TypeDesc::UINT8);
  WritePicture(dir / "rgba.png", 4, OIIO::TypeDesc::UINT8);
  const ToolRun run =
      RunTool(With({dir / c.input, "--frames", "0-8", "-o", dir / "f_#.png"}, c.controls));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("f_0.png to f_8.png (" + std::string(c.note) + ")"), std::string::npos)
      << run.out;
  for (int f = 0; f <= 8; ++f) {
    EXPECT_EQ(SpecOf(dir / ("f_" + std::to_string(f) + ".png")).nchannels, c.channels)
        << "frame " << f;
  }
}

INSTANTIATE_TEST_SUITE_P(Controls, ChannelsOnce, testing::ValuesIn(ChannelCases()),
                         [](const auto& p) { return TestName(p.param.name); });

// The rings' first frame is opaque all over, yet written with the alpha that later frames
// need: the choice is the render's, not the frame's, and a tool that reads the sequence by
// its first frame keeps alpha.
TEST(ChannelsOnce, AnOpaqueFirstFrameOfRingsKeepsItsAlpha) {
  ScratchDir dir;
  WritePicture(dir / "rgb.png", 3, OIIO::TypeDesc::UINT8);
  const ToolRun run =
      RunTool(With({dir / "rgb.png", "--frames", "0-8", "-q", "-o", dir / "f_#.png"}, kRings));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Opaque(dir / "f_0.png"));
  EXPECT_FALSE(Opaque(dir / "f_8.png"));
  EXPECT_EQ(SpecOf(dir / "f_0.png").nchannels, 4);
  // ffmpeg takes the sequence's channels from its first frame: ProRes 4444 keeps alpha.
  footage_test::RunFfmpeg({"-framerate", "30", "-i", dir / "f_%d.png", "-c:v", "prores_ks",
                           "-profile:v", "4444", dir / "f.mov"});
  EXPECT_EQ(ProbeVideo(dir / "f.mov").pixel_format, "yuva444p12le");
}

// A sequence whose first frame has no alpha and a later one has: frames written without
// alpha would show that frame's transparent pixels opaque, so the render stops there,
// naming it, unless the controls have the frames written with alpha anyway.
TEST(ChannelsOnce, ALaterFrameWithAlphaIsKeptOrRefusedNeverDropped) {
  const struct {
    std::vector<std::string> controls;
    int status;
  } cases[] = {{{"--amplitude", "0"}, 1}, {kRings, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.controls[1]);
    ScratchDir dir;
    WritePicture(dir / "s.1.png", 3, OIIO::TypeDesc::UINT8);
    WritePicture(dir / "s.2.png", 4, OIIO::TypeDesc::UINT8);
    const ToolRun run = RunTool(With({dir / "s.#.png", "-q", "-o", dir / "f_#.png"}, c.controls));
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status == 0) {
      EXPECT_FALSE(Opaque(dir / "f_2.png"));
      continue;
    }
    EXPECT_EQ(run.err, "undulor-render: input " + dir / "s.2.png" +
                           " has pixels less than opaque, but the frames are written without "
                           "alpha, as the sequence's first frame has none\n");
    // Frame 1 may have been written before the stop; frame 2 never is, nor a part of it.
    std::vector<std::string> names = dir.List();
    names.erase(std::remove(names.begin(), names.end(), "f_1.png"), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"s.1.png", "s.2.png"}));
  }
}

// A video whose codec keeps alpha follows the same choice.
TEST(ChannelsOnce, AProResVideoHasAlphaOnlyWhereAFrameCanNeedIt) {
  ScratchDir dir;
  WritePicture(dir / "rgb.png", 3, OIIO::TypeDesc::UINT8);
  WritePicture(dir / "rgba.png", 4, OIIO::TypeDesc::UINT8);
  const struct {
    const char* input;
    std::vector<std::string> controls;
    const char* pixel_format;
  } cases[] = {
      {"rgb.png", {"--amplitude", "0"}, "yuv444p12le"},
      {"rgb.png", kRings, "yuva444p12le"},
      {"rgba.png", {"--amplitude", "0"}, "yuva444p12le"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input + std::string(" ") + c.controls[1]);
    const ToolRun run =
        RunTool(With({dir / c.input, "--frames", "0-8", "-q", "-o", dir / "v.mov"}, c.controls));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ProbeVideo(dir / "v.mov").pixel_format, c.pixel_format);
  }
}

// OpenEXR's channel type follows a float input's; an integer input's depth chooses it
// otherwise (half holds 8 bits exactly, 16 it does not).
TEST(DataType, OpenExrKeepsAFloatInputsTypeUnlessAsked) {
  const struct {
    const char* input;
    OIIO::TypeDesc input_type;
    std::vector<std::string> options;
    OIIO::TypeDesc stored;
    const char* note;  // of the summary, "" for none
  } cases[] = {
      {"half.exr",
       OIIO::TypeDesc::HALF,
       {},
       OIIO::TypeDesc::HALF,
       "stored as half, as the input's"},
      {"float.exr", OIIO::TypeDesc::FLOAT, {}, OIIO::TypeDesc::FLOAT, ""},
      {"half.exr", OIIO::TypeDesc::HALF, {"--data-type", "float"}, OIIO::TypeDesc::FLOAT, ""},
      {"float.exr",
       OIIO::TypeDesc::FLOAT,
       {"--data-type", "half"},
       OIIO::TypeDesc::HALF,
       "stored as half, as --data-type asks"},
      {"half.exr",
       OIIO::TypeDesc::HALF,
       {"--depth", "16"},
       OIIO::TypeDesc::HALF,
       "stored as half, as the input's"},
      {"in8.png",
       OIIO::TypeDesc::UINT8,
       {},
       OIIO::TypeDesc::HALF,
       "stored as half, the nearest the format holds"},
      {"in16.png",
       OIIO::TypeDesc::UINT16,
       {},
       OIIO::TypeDesc::FLOAT,
       "stored as float, the nearest the format holds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input + std::string(c.options.empty() ? "" : " " + c.options[1]));
    ScratchDir dir;
    WritePicture(dir / c.input, 4, c.input_type);
    const ToolRun run = RunTool(With({dir / c.input, "-o", dir / "out.exr"}, c.options));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(SpecOf(dir / "out.exr").format, c.stored);
    if (*c.note) {
      EXPECT_NE(run.out.find(c.note), std::string::npos) << run.out;
    } else {
      EXPECT_EQ(run.out.find("stored as"), std::string::npos) << run.out;
    }
  }
}

// A half-float plate sequence stays half in every frame, the size it came in.
TEST(DataType, AHalfFloatSequenceStaysHalf) {
  ScratchDir dir;
  for (int f = 1001; f <= 1003; ++f) {
    WritePicture(dir / ("plate." + std::to_string(f) + ".exr"), 4, OIIO::TypeDesc::HALF);
  }
  const ToolRun run = RunTool({dir / "plate.####.exr", "-q", "-o", dir / "out.####.exr"});
  ASSERT_EQ(run.status, 0) << run.err;
  for (int f = 1001; f <= 1003; ++f) {
    EXPECT_EQ(SpecOf(dir / ("out." + std::to_string(f) + ".exr")).format, OIIO::TypeDesc::HALF);
  }
}

}  // namespace

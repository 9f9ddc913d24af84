// Colour through the program and its readers and writers: YUV read and written by the
// exact range of its depth; each output's own colour space, converted from the layer's
// through the image library's colour management and tagged to match, or the one
// --colorspace names; a video's primaries, transfer and matrix kept on a video output,
// and refused in one line where they cannot go. Clips are made by the ffmpeg program
// from planes written here, so that their values are known exactly; the files written
// are read back with FFmpeg's libraries and the image library.
#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imageio.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "media_fixtures.h"
#include "run_tool.h"
#include "tools/undulor_render/footage/video_reader.h"
#include "tools/undulor_render/output/video_writer.h"

namespace {

using footage_test::ProbeVideo;
using footage_test::VideoProbe;
using render_tool_test::ReadFile;
using render_tool_test::RunTool;
using render_tool_test::ScratchDir;
using render_tool_test::TestName;
using render_tool_test::ToolRun;
using render_tool_test::WriteFile;

constexpr int kWidth = 32, kHeight = 18;

// The cases speak of OpenImageIO's built-in colour spaces, whatever configuration the
// machine's $OCIO names; the renderer started here inherits this.
[[maybe_unused]] const bool kBuiltInColourSpaces = unsetenv("OCIO") == 0;

// The standards' curves, for the values expected.
double SrgbToLinear(double v) {
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
double LinearToSrgb(double v) {
  return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}
double Rec709ToLinear(double v) {
  return v < 0.081 ? v / 4.5 : std::pow((v + 0.099) / 1.099, 1 / 0.45);
}
double LinearToRec709(double v) { return v < 0.018 ? v * 4.5 : 1.099 * std::pow(v, 0.45) - 0.099; }

// One flat YUV picture: each plane's value, as the pixel format holds it.
struct Flat {
  const char* pixel_format;  // as FFmpeg names it: yuv420p, yuv422p10le ...
  int y, cb, cr;
};

// A clip of one flat picture per entry, lossless (FFV1), tagged with ffmpeg's options
// (-color_range, -colorspace ...).
std::string FlatClip(const ScratchDir& dir, const std::string& name,
                     const std::vector<Flat>& pictures, const std::vector<std::string>& tags,
                     int width = kWidth, int height = kHeight) {
  std::string raw;
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(av_get_pix_fmt(pictures[0].pixel_format));
  for (const Flat& f : pictures) {
    for (int plane = 0; plane < 3; ++plane) {
      const int w = plane ? AV_CEIL_RSHIFT(width, desc->log2_chroma_w) : width;
      const int h = plane ? AV_CEIL_RSHIFT(height, desc->log2_chroma_h) : height;
      const int v = plane == 0 ? f.y : plane == 1 ? f.cb : f.cr;
      for (int i = 0; i < w * h; ++i) {
        raw += char(v & 0xff);
        if (desc->comp[0].depth > 8) raw += char(v >> 8);
      }
    }
  }
  WriteFile(dir / (name + ".yuv"), raw);
  std::vector<std::string> args = {"-f",       "rawvideo",
                                   "-pix_fmt", pictures[0].pixel_format,
                                   "-s",       std::to_string(width) + "x" + std::to_string(height),
                                   "-r",       "30",
                                   "-i",       dir / (name + ".yuv"),
                                   "-c:v",     "ffv1"};
  args.insert(args.end(), tags.begin(), tags.end());
  args.push_back(dir / name);
  footage_test::RunFfmpeg(args);
  return dir / name;
}

// A flat RGB still through the image library.
std::string FlatImage(const ScratchDir& dir, const std::string& name, float value,
                      OIIO::TypeDesc type) {
  OIIO::ImageBuf image(OIIO::ImageSpec(kWidth, kHeight, 3, OIIO::TypeDesc::FLOAT));
  const float px[3] = {value, value, value};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) image.setpixel(x, y, px);
  }
  EXPECT_TRUE(image.write(dir / name, type)) << image.geterror();
  return dir / name;
}

// The red, green and blue of a pixel near the middle, as the image library reads them.
std::vector<float> MiddleOf(const std::string& path) {
  OIIO::ImageBuf image(path);
  EXPECT_TRUE(image.read(0, 0, true, OIIO::TypeDesc::FLOAT)) << image.geterror();
  std::vector<float> px(size_t(std::max(3, image.spec().nchannels)));
  image.getpixel(image.spec().width / 2, image.spec().height / 2, px.data());
  px.resize(3);
  return px;
}

// --- YUV read exactly -------------------------------------------------------------------

struct RangeCase {
  const char* name;
  Flat picture;
  std::vector<std::string> tags;
  float r, g, b;  // by the standard's equations
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

// R = Y + (2 - 2 Kr) Pr, B = Y + (2 - 2 Kb) Pb, and G from Y = Kr R + Kg G + Kb B.
RangeCase Coded(const char* name, Flat picture, std::vector<std::string> tags, double y, double pb,
                double pr, double kr, double kb) {
  const double r = y + (2 - 2 * kr) * pr, b = y + (2 - 2 * kb) * pb;
  const double g = (y - kr * r - kb * b) / (1 - kr - kb);
  return {name, picture, std::move(tags), float(r), float(g), float(b)};
}

const std::vector<RangeCase>& RangeCases() {
  const std::vector<std::string> bt709 = {"-color_range", "tv", "-colorspace", "bt709"};
  static const std::vector<RangeCase> cases = {
      {"10-bit studio white 940 is 1", {"yuv422p10le", 940, 512, 512}, bt709, 1, 1, 1},
      {"10-bit studio 502 is one half", {"yuv422p10le", 502, 512, 512}, bt709, 0.5f, 0.5f, 0.5f},
      {"10-bit studio black 64 is 0", {"yuv420p10le", 64, 512, 512}, bt709, 0, 0, 0},
      {"12-bit studio white 3760 is 1", {"yuv444p12le", 3760, 2048, 2048}, bt709, 1, 1, 1},
      {"8-bit studio white 235 is 1", {"yuv420p", 235, 128, 128}, bt709, 1, 1, 1},
      {"8-bit full range 255 is 1",
       {"yuv420p", 255, 128, 128},
       {"-color_range", "pc", "-colorspace", "bt709"},
       1,
       1,
       1},
      {"10-bit full range 1023 is 1",
       {"yuv444p10le", 1023, 512, 512},
       {"-color_range", "pc", "-colorspace", "bt709"},
       1,
       1,
       1},
      // Pb = (736 - 512) / 896 = 0.25 at 10 bits, Pr likewise from 288: -0.25.
      Coded("BT.709 colour", {"yuv444p10le", 502, 736, 288}, bt709, 0.5, 0.25, -0.25, 0.2126,
            0.0722),
      Coded("BT.2020 colour", {"yuv444p10le", 502, 736, 288},
            {"-color_range", "tv", "-colorspace", "bt2020nc"}, 0.5, 0.25, -0.25, 0.2627, 0.0593),
      Coded("BT.601 colour", {"yuv444p10le", 502, 736, 288},
            {"-color_range", "tv", "-colorspace", "smpte170m"}, 0.5, 0.25, -0.25, 0.299, 0.114),
  };
  return cases;
}

class VideoRange : public testing::TestWithParam<RangeCase> {};

TEST_P(VideoRange, TheReaderDecodesTheRangeAndMatrixExactly) {
  const RangeCase& c = GetParam();
  ScratchDir dir;
  const std::string clip = FlatClip(dir, "flat.mkv", {c.picture}, c.tags);
  undulor_render::VideoReader reader(clip);
  // Read here, on the libraries' threads, and as the read-ahead's readers read it, the
  // picture converted on the reader's thread alone.
  const undulor_render::InputImage images[] = {reader.ReadFrame(0), reader.StartRead(0)()};
  for (const undulor_render::InputImage& image : images) {
    float px[4];
    image.rgba.getpixel(kWidth / 2, kHeight / 2, px);
    EXPECT_NEAR(px[0], c.r, 1e-5);
    EXPECT_NEAR(px[1], c.g, 1e-5);
    EXPECT_NEAR(px[2], c.b, 1e-5);
    EXPECT_EQ(px[3], 1.0f);
  }
}

INSTANTIATE_TEST_SUITE_P(Pictures, VideoRange, testing::ValuesIn(RangeCases()),
                         [](const auto& p) { return TestName(p.param.name); });

// Alpha keeps its own depth: ProRes 4444's 12-bit full alpha is 1, not 4095/4096 of it.
TEST(VideoRange, AnOpaqueProResReadsBackOpaque) {
  ScratchDir dir;
  undulor_render::VideoSettings s;
  s.width = kWidth;
  s.height = kHeight;
  s.codec = undulor_render::VideoCodec::kProRes4444;
  s.alpha = true;
  {
    undulor_render::VideoWriter writer(dir / "a.mov", s);
    writer.WriteFrame(std::vector<float>(size_t(kWidth) * kHeight * 4, 1.0f).data());
    writer.Finish();
  }
  ASSERT_EQ(ProbeVideo(dir / "a.mov").pixel_format, "yuva444p12le");
  undulor_render::VideoReader reader(dir / "a.mov");
  float px[4];
  reader.ReadFrame(0).rgba.getpixel(3, 3, px);
  EXPECT_EQ(px[3], 1.0f);
  EXPECT_NEAR(px[0], 1.0f, 1e-4);
}

// --- YUV written exactly ----------------------------------------------------------------

// A render of a flat grey into a YUV video codes it by the exact range: 10-bit white is
// 940 and one half 502 (ProRes decodes to 12 bits, four times larger), 8-bit white 235,
// whatever the depth rendered at.
TEST(VideoRange, RendersAtEveryDepthCodeTheExactRange) {
  struct Case {
    const char* depth;
    float grey;
    const char* output;
    int y;  // as decoded
    int tolerance;
  } cases[] = {
      {"16", 1.0f, "w16.mov", 940 * 4, 2}, {"32", 1.0f, "w32.mov", 940 * 4, 2},
      {"16", 0.5f, "h16.mov", 502 * 4, 2}, {"32", 0.5f, "h32.mov", 502 * 4, 2},
      {"8", 1.0f, "w8.mov", 940 * 4, 2},   {"16", 1.0f, "w16.mp4", 235, 0},
      {"32", 1.0f, "w32.mp4", 235, 0},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.output) + " at " + c.depth + " bits");
    const std::string in = FlatImage(dir, "grey.exr", c.grey, OIIO::TypeDesc::FLOAT);
    // Linear light kept, so that 0.5 is coded as 0.5.
    const ToolRun run =
        RunTool({in, "--depth", c.depth, "--colorspace", "input", "-q", "-o", dir / c.output});
    ASSERT_EQ(run.status, 0) << run.err;
    const VideoProbe probe = ProbeVideo(dir / c.output);
    EXPECT_NEAR(probe.first_pixel[0], c.y, c.tolerance);
  }
}

// --- A video's colour kept -------------------------------------------------------------

int BitsOf(const std::string& pixel_format) {
  return av_pix_fmt_desc_get(av_get_pix_fmt(pixel_format.c_str()))->comp[0].depth;
}
// A studio-range luma code as a unit value, and back.
double StudioUnit(int code, int bits) {
  const double step = 1 << (bits - 8);
  return (code - 16 * step) / (219 * step);
}
double StudioCode(double unit, int bits) {
  const double step = 1 << (bits - 8);
  return 16 * step + 219 * step * unit;
}

// A video's tags, as ffmpeg names them.
struct Tagged {
  const char* primaries;
  const char* transfer;
  const char* matrix;
};
constexpr Tagged kPq = {"bt2020", "smpte2084", "bt2020nc"};
constexpr Tagged kHlg = {"bt2020", "arib-std-b67", "bt2020nc"};
constexpr Tagged kSmpte170m = {"smpte170m", "smpte170m", "smpte170m"};

std::vector<std::string> Tags(const Tagged& t) {
  return {"-color_range", "tv",       "-color_primaries", t.primaries,
          "-color_trc",   t.transfer, "-colorspace",      t.matrix};
}

struct KeptCase {
  const char* name;
  Flat picture;
  Tagged tags;  // the input's, and the output's but for FFV1's RGB matrix
  const char* output;
};

void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.name; }

const std::vector<KeptCase>& KeptCases() {
  static const std::vector<KeptCase> cases = {
      {"BT.2020 PQ into ProRes", {"yuv422p10le", 600, 480, 560}, kPq, "out.mov"},
      {"BT.2020 PQ into H.264", {"yuv420p10le", 600, 480, 560}, kPq, "out.mp4"},
      {"BT.2020 PQ into FFV1", {"yuv420p10le", 600, 480, 560}, kPq, "out.mkv"},
      {"BT.2020 HLG into ProRes", {"yuv422p10le", 600, 480, 560}, kHlg, "out.mov"},
      {"SMPTE 170M into H.264", {"yuv420p", 140, 110, 150}, kSmpte170m, "out.mp4"},
      {"SMPTE 170M into ProRes", {"yuv420p", 140, 110, 150}, kSmpte170m, "out.mov"},
  };
  return cases;
}

class VideoColourKept : public testing::TestWithParam<KeptCase> {};

// The pictures pass through as coded: the same primaries, transfer and matrix tagged on
// the output, the same values in it, and the summary says so.
TEST_P(VideoColourKept, ItsPrimariesTransferAndMatrixGoOnTheVideo) {
  const KeptCase& c = GetParam();
  ScratchDir dir;
  const std::string clip = FlatClip(dir, "in.mkv", {c.picture}, Tags(c.tags));
  const ToolRun run = RunTool({clip, "-o", dir / c.output});
  ASSERT_EQ(run.status, 0) << run.err;
  const VideoProbe in = ProbeVideo(clip), out = ProbeVideo(dir / c.output);
  const bool rgb = out.codec == "ffv1";
  EXPECT_EQ(out.colour_primaries, c.tags.primaries);
  EXPECT_EQ(out.colour_transfer, c.tags.transfer);
  EXPECT_EQ(out.colour_space, rgb ? "gbr" : c.tags.matrix);
  const std::string colour =
      std::string(c.tags.primaries) + " primaries, " + c.tags.transfer + " transfer";
  EXPECT_NE(run.out.find("colour:        " + colour + " in and out (the input video's, kept)"),
            std::string::npos)
      << run.out;
  if (!rgb) {
    // Luma as the input codes it, at the output's depth (ProRes decodes to 12 bits).
    const int in_bits = BitsOf(in.pixel_format), out_bits = BitsOf(out.pixel_format);
    const double unit = StudioUnit(in.first_pixel[0], in_bits);
    EXPECT_NEAR(out.first_pixel[0], StudioCode(unit, out_bits), 1 << (out_bits - 8))
        << "luma " << unit;
  }
}

INSTANTIATE_TEST_SUITE_P(Videos, VideoColourKept, testing::ValuesIn(KeptCases()),
                         [](const auto& p) { return TestName(p.param.name); });

// --- Colour spaces across formats --------------------------------------------------------

constexpr float kSrgbGrey = 128.0f / 255;  // srgb.png's
constexpr float kLinearGrey = 0.18f;       // linear.exr's, a half float
constexpr double kVideoGrey = 0.5;         // rec709.mkv's: 10-bit luma 502

// The inputs: a flat sRGB PNG, a flat half-float OpenEXR plate, a flat BT.709 video.
void WriteInputs(const ScratchDir& dir) {
  FlatImage(dir, "srgb.png", kSrgbGrey, OIIO::TypeDesc::UINT8);
  FlatImage(dir, "linear.exr", kLinearGrey, OIIO::TypeDesc::HALF);
  FlatClip(dir, "rec709.mkv", {{"yuv422p10le", 502, 512, 512}}, Tags({"bt709", "bt709", "bt709"}));
}

// A half float as the file holds it.
double Half(double v) {
  const float f = float(v);
  uint16_t h = 0;
  float back = 0;
  OIIO::convert_pixel_values(OIIO::TypeDesc::FLOAT, &f, OIIO::TypeDesc::HALF, &h, 1);
  OIIO::convert_pixel_values(OIIO::TypeDesc::HALF, &h, OIIO::TypeDesc::FLOAT, &back, 1);
  return back;
}

struct AcrossCase {
  const char* name;
  const char* input;
  std::vector<std::string> options;
  const char* output;
  const char* colour;  // the summary's line
  const char* attribute;
  const char* tag;  // its value read back
  double value;     // the middle pixel, as the file holds it
  double tolerance;
};

void PrintTo(const AcrossCase& c, std::ostream* os) { *os << c.name; }

const std::vector<AcrossCase>& AcrossCases() {
  const double srgb_linear = SrgbToLinear(kSrgbGrey);
  const double linear_srgb = LinearToSrgb(Half(kLinearGrey));
  const double video_linear = Rec709ToLinear(kVideoGrey);
  static const std::vector<AcrossCase> cases = {
      {"an sRGB picture into OpenEXR is linear light",
       "srgb.png",
       {},
       "a.exr",
       "sRGB in, linear out (OpenEXR's default)",
       "colorInteropID",
       "lin_rec709_scene",
       srgb_linear,
       1e-3},
      {"a linear plate into PNG is sRGB",
       "linear.exr",
       {},
       "b.png",
       "linear in, sRGB out (PNG's default)",
       "oiio:ColorSpace",
       "sRGB",
       linear_srgb,
       1 / 255.0},
      {"a BT.709 video into OpenEXR is linear light, tagged so",
       "rec709.mkv",
       {},
       "c.exr",
       "Rec709 in, linear out (OpenEXR's default)",
       "colorInteropID",
       "lin_rec709_scene",
       video_linear,
       1e-4},
      {"a BT.709 video into PNG is sRGB",
       "rec709.mkv",
       {},
       "d.png",
       "Rec709 in, sRGB out (PNG's default)",
       "oiio:ColorSpace",
       "sRGB",
       LinearToSrgb(video_linear),
       1 / 255.0},
      {"an sRGB picture into float TIFF is linear light",
       "srgb.png",
       {"--depth", "32"},
       "e.tif",
       "sRGB in, linear out (TIFF's default for floats)",
       "oiio:ColorSpace",
       "",
       srgb_linear,
       1e-5},
      {"a linear plate into 16-bit TIFF is sRGB",
       "linear.exr",
       {"--depth", "16"},
       "f.tif",
       "linear in, sRGB out (TIFF's default for integers)",
       "oiio:ColorSpace",
       "",
       linear_srgb,
       1e-4},
      {"an sRGB picture into PNM is BT.709's, as its readers take it",
       "srgb.png",
       {},
       "g.ppm",
       "sRGB in, Rec709 out (PNM's default)",
       "oiio:ColorSpace",
       "Rec709",
       LinearToRec709(srgb_linear),
       1 / 255.0},
      {"--colorspace sRGB keeps an sRGB picture sRGB in OpenEXR",
       "srgb.png",
       {"--colorspace", "srgb"},
       "h.exr",
       "sRGB in and out (--colorspace)",
       "colorInteropID",
       "srgb_rec709_scene",
       kSrgbGrey,
       1e-3},
      {"--colorspace linear into PNG",
       "srgb.png",
       {"--colorspace", "linear"},
       "i.png",
       "sRGB in, linear out (--colorspace)",
       "oiio:ColorSpace",
       "linear",
       srgb_linear,
       1 / 255.0},
      {"--colorspace input keeps a video's BT.709 in PNG",
       "rec709.mkv",
       {"--colorspace", "input"},
       "j.png",
       "Rec709 in and out (the input's, by --colorspace)",
       "oiio:ColorSpace",
       "Rec709",
       kVideoGrey,
       1 / 255.0},
      {"a gamma between two OpenEXR files",
       "linear.exr",
       {"--colorspace", "gamma2.2"},
       "k.exr",
       "linear in, GammaCorrected2.2 out (--colorspace)",
       "colorInteropID",
       "g22_rec709_scene",
       std::pow(Half(kLinearGrey), 1 / 2.2),
       1e-3},
  };
  return cases;
}

class ColourAcrossFormats : public testing::TestWithParam<AcrossCase> {};

TEST_P(ColourAcrossFormats, EachOutputHoldsItsColourSpaceTaggedSo) {
  const AcrossCase& c = GetParam();
  ScratchDir dir;
  WriteInputs(dir);
  std::vector<std::string> args = {dir / c.input, "-o", dir / c.output};
  args.insert(args.end(), c.options.begin(), c.options.end());
  const ToolRun run = RunTool(args);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find(std::string("colour:        ") + c.colour + "\n"), std::string::npos)
      << run.out;
  auto in = OIIO::ImageInput::open(dir / c.output);
  ASSERT_TRUE(in) << OIIO::geterror();
  EXPECT_EQ(in->spec().get_string_attribute(c.attribute), c.tag);
  in.reset();
  const std::vector<float> px = MiddleOf(dir / c.output);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(px[size_t(k)], c.value, c.tolerance) << "channel " << k;
}

INSTANTIATE_TEST_SUITE_P(Outputs, ColourAcrossFormats, testing::ValuesIn(AcrossCases()),
                         [](const auto& p) { return TestName(p.param.name); });

// Video outputs: BT.709's by default, converted and tagged so; another transfer when
// --colorspace asks for one a video can be tagged with.
TEST(ColourAcrossFormats, AVideoIsBt709UnlessAskedOtherwise) {
  struct Case {
    const char* input;
    std::vector<std::string> options;
    const char* output;
    const char* transfer;
    double value;  // the first pixel's first plane as a unit value: luma, or red for FFV1
    double tolerance;
  };
  const double srgb_linear = SrgbToLinear(kSrgbGrey);
  const Case cases[] = {
      // The linear plate into a review video: BT.709's curve, not linear 8-bit.
      {"linear.exr", {}, "review.mp4", "bt709", LinearToRec709(Half(kLinearGrey)), 1 / 219.0},
      {"srgb.png", {}, "v.mov", "bt709", LinearToRec709(srgb_linear), 1 / 876.0},
      {"srgb.png", {"--colorspace", "sRGB"}, "v.mkv", "iec61966-2-1", kSrgbGrey, 0},
      {"linear.exr", {"--colorspace", "linear"}, "l.mkv", "linear", Half(kLinearGrey), 1 / 65535.0},
  };
  ScratchDir dir;
  WriteInputs(dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " to " + c.output);
    std::vector<std::string> args = {dir / c.input, "-q", "-o", dir / c.output};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolRun run = RunTool(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const VideoProbe probe = ProbeVideo(dir / c.output);
    EXPECT_EQ(probe.colour_primaries, "bt709");
    EXPECT_EQ(probe.colour_transfer, c.transfer);
    const int bits = BitsOf(probe.pixel_format);
    const double value = probe.colour_space == "gbr"
                             ? probe.first_pixel[0] / double((1 << bits) - 1)
                             : StudioUnit(probe.first_pixel[0], bits);
    EXPECT_NEAR(value, c.value, c.tolerance + 0.5 / ((1 << bits) - 1)) << probe.pixel_format;
  }
}

// Standard-definition video (SMPTE 170M or BT.470 BG primaries, BT.709's curve) converts
// into images as BT.709 coded with its own matrix, as image readers take it, and says so.
TEST(ColourAcrossFormats, StandardDefinitionVideoConvertsAsBt709) {
  ScratchDir dir;
  const Flat picture = {"yuv420p", 140, 110, 150};
  FlatClip(dir, "sd.mkv", {picture}, Tags(kSmpte170m));
  FlatClip(dir, "pal.mkv", {picture}, Tags({"bt470bg", "bt709", "smpte170m"}));
  FlatClip(dir, "hd.mkv", {picture}, Tags({"bt709", "bt709", "smpte170m"}));
  for (const char* output : {"out.png", "out.exr"}) {
    SCOPED_TRACE(output);
    const std::string out = std::string("hd_") + output;
    const ToolRun hd = RunTool({dir / "hd.mkv", "-q", "-o", dir / out});
    ASSERT_EQ(hd.status, 0) << hd.err;
    for (const char* sd : {"sd", "pal"}) {
      const std::string name = std::string(sd) + "_" + output;
      const ToolRun run = RunTool({dir / (std::string(sd) + ".mkv"), "-o", dir / name});
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_NE(run.out.find("the SD primaries taken as BT.709's"), std::string::npos) << run.out;
      EXPECT_EQ(MiddleOf(dir / name), MiddleOf(dir / out)) << sd;
    }
  }
}

// The contact sheet is an image of its own format's default; the bump map's heights are
// numbers, written as rendered whatever the format.
TEST(ColourAcrossFormats, TheSheetTakesItsFormatsDefaultAndABumpMapIsNotConverted) {
  ScratchDir dir;
  WriteInputs(dir);
  const ToolRun run = RunTool(
      {dir / "linear.exr", "-q", "-o", dir / "f.exr", "--contact-sheet", dir / "sheet.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NEAR(MiddleOf(dir / "f.exr")[0], Half(kLinearGrey), 1e-6);
  EXPECT_NEAR(MiddleOf(dir / "sheet.png")[0], LinearToSrgb(Half(kLinearGrey)), 1 / 255.0);

  for (const char* out : {"bump.exr", "bump.png"}) {
    const ToolRun bump = RunTool(
        {dir / "srgb.png", "--bump", "--pulse", "0:0,0.05:100", "--frames", "3", "-o", dir / out});
    ASSERT_EQ(bump.status, 0) << bump.err;
    EXPECT_NE(bump.out.find("(the bump map's heights, not converted)"), std::string::npos)
        << bump.out;
  }
  const std::vector<float> exr = MiddleOf(dir / "bump.exr"), png = MiddleOf(dir / "bump.png");
  EXPECT_GT(exr[0], 0.01f);
  EXPECT_NEAR(exr[0], png[0], 1 / 255.0);
}

// --- Refused, in one line ----------------------------------------------------------------

struct RefusedCase {
  const char* name;
  const char* input;
  std::vector<std::string> options;
  const char* output;
  int status;
  const char* message;  // after "undulor-render: "; @ is the scratch folder
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

const std::vector<RefusedCase>& RefusedCases() {
  static const std::vector<RefusedCase> cases = {
      {"a PQ video into PNG",
       "pq.mkv",
       {},
       "out.png",
       1,
       "cannot convert the colour of the input (bt2020 primaries, smpte2084 transfer) into sRGB "
       "for @/out.png: it is not one of OpenImageIO's built-in colour spaces; a video output "
       "keeps it"},
      {"a PQ video converted to BT.709",
       "pq.mkv",
       {"--colorspace", "Rec709"},
       "out.mov",
       1,
       "cannot convert the colour of the input (bt2020 primaries, smpte2084 transfer) into "
       "Rec709 for @/out.mov: it is not one of OpenImageIO's built-in colour spaces; a video "
       "output keeps it"},
      {"a PQ video's own colour in PNG",
       "pq.mkv",
       {"--colorspace", "input"},
       "out.png",
       2,
       "--colorspace input: PNG files cannot say they hold the input's bt2020 primaries, "
       "smpte2084 transfer, and would be read as sRGB (@/out.png)"},
      {"BT.709's curve in OpenEXR",
       "srgb.png",
       {"--colorspace", "Rec709"},
       "out.exr",
       2,
       "--colorspace Rec709: OpenEXR files cannot say they hold Rec709, and would be read as "
       "linear (@/out.exr)"},
      {"sRGB in a float TIFF",
       "srgb.png",
       {"--depth", "32", "--colorspace", "sRGB"},
       "out.tif",
       2,
       "--colorspace sRGB: TIFF files cannot say they hold sRGB, and would be read as linear "
       "(@/out.tif)"},
      {"linear light in JPEG",
       "srgb.png",
       {"--colorspace", "linear"},
       "out.jpg",
       2,
       "--colorspace linear: JPEG files cannot say they hold linear, and would be read as sRGB "
       "(@/out.jpg)"},
      {"a colour space the configuration does not have",
       "srgb.png",
       {"--colorspace", "ACEScg"},
       "out.exr",
       2,
       "--colorspace ACEScg: not one of OpenImageIO's built-in colour spaces (linear, sRGB, "
       "Rec709, GammaCorrected2.2 or another exponent)"},
      {"a gamma no video tag says",
       "srgb.png",
       {"--colorspace", "GammaCorrected2.4"},
       "out.mp4",
       2,
       "--colorspace GammaCorrected2.4: a video has no tag for GammaCorrected2.4; it takes "
       "Rec709, sRGB, linear, GammaCorrected2.2, GammaCorrected2.8, or an input video's own "
       "(@/out.mp4)"},
      {"a file's colour space the configuration does not have",
       "acescg.png",
       {},
       "out.exr",
       1,
       "cannot convert the input's colour space ACEScg into linear for @/out.exr: no conversion "
       "between them in OpenImageIO's built-in colour spaces"},
      {"a matrix the reader does not decode",
       "ycgco.mkv",
       {},
       "out.mkv",
       1,
       "cannot read input @/ycgco.mkv: its colour matrix ycgco is not one undulor-render "
       "decodes"},
  };
  return cases;
}

class ColourRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(ColourRefused, BeforeAnythingIsWritten) {
  const RefusedCase& c = GetParam();
  ScratchDir dir;
  FlatImage(dir, "srgb.png", kSrgbGrey, OIIO::TypeDesc::UINT8);
  {
    OIIO::ImageBuf named(OIIO::ImageSpec(kWidth, kHeight, 3, OIIO::TypeDesc::UINT8));
    named.specmod().attribute("oiio:ColorSpace", "ACEScg");
    ASSERT_TRUE(named.write(dir / "acescg.png")) << named.geterror();
  }
  FlatClip(dir, "pq.mkv", {{"yuv420p10le", 600, 480, 560}}, Tags(kPq));
  FlatClip(dir, "sd.mkv", {{"yuv420p", 140, 110, 150}}, Tags(kSmpte170m));
  FlatClip(dir, "ycgco.mkv", {{"yuv420p", 140, 110, 150}}, Tags({"bt709", "bt709", "ycgco"}));
  const std::vector<std::string> before = dir.List();
  std::vector<std::string> args = {dir / c.input, "-o", dir / c.output};
  args.insert(args.end(), c.options.begin(), c.options.end());
  const ToolRun run = RunTool(args);
  EXPECT_EQ(run.status, c.status);
  std::string expected = c.message;
  for (size_t at; (at = expected.find('@')) != std::string::npos;)
    expected.replace(at, 1, dir.path());
  EXPECT_EQ(run.err, "undulor-render: " + expected + "\n");
  EXPECT_EQ(dir.List(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, ColourRefused, testing::ValuesIn(RefusedCases()),
                         [](const auto& p) { return TestName(p.param.name); });

}  // namespace

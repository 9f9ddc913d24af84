// Golden renders through the program: small frames at each depth and quality, the
// distortion and the bump map, SmartFX and classic, compared with a tolerance against
// the references in tests/golden/. UNDULOR_UPDATE_GOLDEN=1 writes the references
// instead (look at them before committing).
#include <gtest/gtest.h>

#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "run_tool.h"

namespace {

using render_tool_test::RunTool;
using render_tool_test::TestName;
using render_tool_test::ScratchDir;
using render_tool_test::ToolRun;

// A ring a third of the way out: the pulse rose and fell between 0.1 s and 0.3 s, and
// frame 15 is at 0.5 s. The frames keep the test card's colour space, so that the
// references hold the effect's own values whatever each format's default.
const std::vector<std::string> kScene = {
    "--demo=96x64", "--frames",          "15",           "--amplitude", "200",
    "--pulse",      "0:0,0.1:100,0.3:0", "--colorspace", "input",       "-q"};

struct Golden {
  const char* name;
  std::vector<std::string> args;
  const char* reference;  // in tests/golden/; cases that share one must agree
  bool owns_reference;    // the case that writes it in update mode
};

void PrintTo(const Golden& g, std::ostream* os) { *os << g.name; }

const std::vector<Golden>& Cases() {
  static const std::vector<Golden> cases = {
      {"8-bit best SmartFX", {"--depth", "8"}, "d8_best.png", true},
      {"8-bit best classic", {"--depth", "8", "--path", "classic"}, "d8_best.png", false},
      {"8-bit draft", {"--depth", "8", "--quality", "draft"}, "d8_draft.png", true},
      {"16-bit best", {"--depth", "16"}, "d16_best.png", true},
      {"16-bit draft SmartFX", {"--depth", "16", "--quality", "draft"}, "d16_draft.png", true},
      {"16-bit draft classic", {"--depth", "16", "--quality", "draft", "--path", "classic"},
       "d16_draft.png", false},
      {"float best SmartFX", {"--depth", "32"}, "d32_best.exr", true},
      {"float draft", {"--depth", "32", "--quality", "draft"}, "d32_draft.exr", true},
      {"8-bit bump map", {"--depth", "8", "--bump"}, "bump8.png", true},
      {"float bump map", {"--depth", "32", "--bump"}, "bump32.exr", true},
      {"half resolution, pixels twice as wide, centre off the middle",
       {"--depth", "8", "--downsample", "2", "--pixel-aspect", "2", "--center", "30,20"},
       "d8_half_wide_pixels.png", true},
  };
  return cases;
}

OIIO::ImageBuf Read(const std::string& path) {
  OIIO::ImageSpec config;
  config.attribute("oiio:UnassociatedAlpha", 1);
  OIIO::ImageBuf image(path, 0, 0, nullptr, &config);
  image.read(0, 0, true, OIIO::TypeDesc::FLOAT);
  return image;
}

// Within a step of the file's depth nearly everywhere: a sample that lands on the other
// side of a pixel edge on another compiler may move a few channels further.
void ExpectMatchesReference(const std::string& rendered, const std::string& reference) {
  const OIIO::ImageBuf a = Read(rendered);
  const OIIO::ImageBuf b = Read(reference);
  ASSERT_FALSE(a.has_error()) << a.geterror();
  ASSERT_FALSE(b.has_error()) << reference << ": " << b.geterror();
  ASSERT_EQ(a.spec().width, b.spec().width);
  ASSERT_EQ(a.spec().height, b.spec().height);
  ASSERT_EQ(a.spec().nchannels, b.spec().nchannels);
  ASSERT_EQ(a.spec().format, b.spec().format);
  const OIIO::TypeDesc format = b.spec().format;
  const double step = format == OIIO::TypeDesc::UINT8    ? 1.0 / 255
                      : format == OIIO::TypeDesc::UINT16 ? 2.0 / 65535
                                                         : 1e-5;
  const double threshold = 1.5 * step;
  const auto r = OIIO::ImageBufAlgo::compare(a, b, threshold, threshold);
  const double values = double(a.spec().image_pixels()) * a.spec().nchannels;
  EXPECT_LE(double(r.nfail), values * 0.002)
      << r.nfail << " values differ by more than " << threshold << ", the most by "
      << r.maxerror << " at (" << r.maxx << ", " << r.maxy << ")";
  EXPECT_LE(r.meanerror, step) << "mean difference";
}

bool Updating() {
  const char* v = std::getenv("UNDULOR_UPDATE_GOLDEN");
  return v && *v && std::string(v) != "0";
}

void CheckOrUpdate(const std::string& rendered, const Golden& g) {
  const std::string reference = std::string(UNDULOR_GOLDEN_DIR) + "/" + g.reference;
  if (Updating()) {
    if (g.owns_reference) {
      std::filesystem::copy_file(rendered, reference,
                                 std::filesystem::copy_options::overwrite_existing);
    }
    return;
  }
  ExpectMatchesReference(rendered, reference);
}

class GoldenCase : public testing::TestWithParam<Golden> {};

// Rendered both ways the effect reaches the host's services, the renderer's default
// (the stand-in host's run suite) and --host-calls: each matches the reference, and the
// two are the same pixels.
TEST_P(GoldenCase, RenderMatchesTheReference) {
  const Golden& g = GetParam();
  ScratchDir dir;
  const std::string extension = std::filesystem::path(g.reference).extension().string();
  std::vector<std::string> outs;
  for (bool host_calls : {false, true}) {
    outs.push_back(dir / ((host_calls ? "host_calls" : "inline") + extension));
    std::vector<std::string> args = kScene;
    args.insert(args.end(), g.args.begin(), g.args.end());
    if (host_calls) args.push_back("--host-calls");
    args.insert(args.end(), {"-o", outs.back()});
    const ToolRun run = RunTool(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
  }
  CheckOrUpdate(outs[0], g);
  if (!Updating())
    ExpectMatchesReference(outs[1], std::string(UNDULOR_GOLDEN_DIR) + "/" + g.reference);
  const auto same = OIIO::ImageBufAlgo::compare(Read(outs[0]), Read(outs[1]), 0.0f, 0.0f);
  EXPECT_EQ(same.nfail, 0u) << "values that differ between the two ways, the most by "
                            << same.maxerror;
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenCase, testing::ValuesIn(Cases()),
                         [](const auto& p) { return TestName(p.param.name); });

// An input file with straight alpha: a 16-bit RGBA checker whose alpha falls from left
// to right. The render keeps the file's depth, and colour is neither multiplied by alpha
// on the way in nor divided on the way out.
void WriteRgbaFixture(const std::string& path) {
  const int w = 48, h = 32;
  OIIO::ImageSpec spec(w, h, 4, OIIO::TypeDesc::UINT16);
  spec.alpha_channel = 3;
  spec.attribute("oiio:UnassociatedAlpha", 1);
  OIIO::ImageBuf image(spec);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool dark = ((x / 6) + (y / 6)) % 2 == 0;
      const float px[4] = {dark ? 0.1f : 0.9f, dark ? 0.2f : 0.7f, float(y) / (h - 1),
                           1.0f - 0.75f * float(x) / (w - 1)};
      image.setpixel(x, y, px);
    }
  }
  ASSERT_TRUE(image.write(path)) << image.geterror();
}

TEST(Golden, FileInputWithStraightAlphaKeepsItsDepth) {
  ScratchDir dir;
  WriteRgbaFixture(dir / "input.png");
  const ToolRun run = RunTool({dir / "input.png", "--frames", "12", "--pulse", "0:0,0.1:100h",
                               "--amplitude", "300", "-o", dir / "out.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.err.empty()) << run.err;
  EXPECT_NE(run.out.find("1 frame, 48x32, 16 bits, smart path, best quality"), std::string::npos)
      << run.out;
  CheckOrUpdate(dir / "out.png", {"file input", {}, "file16_rgba.png", true});
}

// A float input with pixels that are not numbers or infinite, and the same input with
// those pixels made grey.
void WriteBadPixelFixtures(const std::string& bad, const std::string& good) {
  const int w = 64, h = 48;
  const struct {
    int x, y;
    float value;
  } spoiled[] = {{10, 8, std::nanf("")}, {40, 30, INFINITY}, {52, 12, -INFINITY}};
  for (const bool with_bad : {true, false}) {
    OIIO::ImageBuf image(OIIO::ImageSpec(w, h, 4, OIIO::TypeDesc::FLOAT));
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const float px[4] = {float(x) / w, float(y) / h, ((x / 8 + y / 8) % 2) ? 0.8f : 0.2f, 1.0f};
        image.setpixel(x, y, px);
      }
    }
    for (const auto& s : spoiled) {
      const float px[4] = {with_bad ? s.value : 0.5f, 0.5f, 0.5f, 1.0f};
      image.setpixel(s.x, s.y, px);
    }
    ASSERT_TRUE(image.write(with_bad ? bad : good)) << image.geterror();
  }
}

// Pixels of `a` and `b` that differ, not counting those where both are the same
// non-number; and whether every pixel that differs is one of `a` that is not finite.
struct BadPixelSpread {
  int differing = 0;
  bool only_where_not_finite = true;
};

BadPixelSpread Spread(const std::string& a_path, const std::string& b_path) {
  const OIIO::ImageBuf a = Read(a_path);
  const OIIO::ImageBuf b = Read(b_path);
  BadPixelSpread spread;
  for (int y = 0; y < a.spec().height; ++y) {
    for (int x = 0; x < a.spec().width; ++x) {
      float pa[4], pb[4];
      a.getpixel(x, y, pa);
      b.getpixel(x, y, pb);
      bool differs = false, finite = true;
      for (int c = 0; c < 4; ++c) {
        differs = differs || !(std::fabs(pa[c] - pb[c]) <= 1e-6f);
        finite = finite && std::isfinite(pa[c]);
      }
      spread.differing += differs;
      if (differs && finite) spread.only_where_not_finite = false;
    }
  }
  return spread;
}

// A bad pixel spoils only the boxes that hold it: everywhere else the frame is the one
// of an input without it, at both qualities, with the ripple and at amplitude 0.
TEST(Golden, BadFloatPixelsSpoilOnlyTheSamplesThatHoldThem) {
  ScratchDir dir;
  WriteBadPixelFixtures(dir / "bad.exr", dir / "good.exr");
  const struct {
    const char* name;
    std::vector<std::string> args;
    int most;  // pixels the three bad ones may reach
  } cases[] = {
      {"best, rippled", {"--amplitude", "300"}, 64 * 48 / 20},
      {"draft, rippled", {"--amplitude", "300", "--quality", "draft"}, 64 * 48 / 20},
      {"best, amplitude 0", {"--amplitude", "0"}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* input : {"bad", "good"}) {
      std::vector<std::string> args = {dir / (std::string(input) + ".exr"), "--frames", "12",
                                       "--pulse", "0:0,0.1:100,0.3:0", "--depth", "32", "-q",
                                       "-o", dir / (std::string(input) + "_out.exr")};
      args.insert(args.end(), c.args.begin(), c.args.end());
      const ToolRun run = RunTool(args);
      ASSERT_EQ(run.status, 0) << run.err;
    }
    const BadPixelSpread spread = Spread(dir / "bad_out.exr", dir / "good_out.exr");
    EXPECT_TRUE(spread.only_where_not_finite);
    EXPECT_GE(spread.differing, 1);
    EXPECT_LE(spread.differing, c.most);
  }
}

// Each file keeps the depth where its format can hold it, else the nearest it can.
TEST(Golden, FilesKeepTheDepthWhereTheFormatCanHoldIt) {
  const struct {
    const char* depth;
    const char* extension;
    OIIO::TypeDesc stored;
  } cases[] = {
      {"8", ".png", OIIO::TypeDesc::UINT8},     {"16", ".png", OIIO::TypeDesc::UINT16},
      {"32", ".png", OIIO::TypeDesc::UINT16},   {"16", ".jpg", OIIO::TypeDesc::UINT8},
      {"8", ".exr", OIIO::TypeDesc::HALF},      {"16", ".exr", OIIO::TypeDesc::FLOAT},
      {"32", ".exr", OIIO::TypeDesc::FLOAT},    {"16", ".tif", OIIO::TypeDesc::UINT16},
      {"32", ".tif", OIIO::TypeDesc::FLOAT},    {"16", ".jp2", OIIO::TypeDesc::UINT16},
      {"16", ".tga", OIIO::TypeDesc::UINT8},    {"16", ".bmp", OIIO::TypeDesc::UINT8},
      {"8", ".hdr", OIIO::TypeDesc::FLOAT},     {"16", ".ppm", OIIO::TypeDesc::UINT8},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    const std::string out = dir / (std::string("d") + c.depth + c.extension);
    SCOPED_TRACE(out);
    const ToolRun run = RunTool({"--demo=64x48", "--depth", c.depth, "-q", "-o", out});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
    auto in = OIIO::ImageInput::open(out);
    ASSERT_TRUE(in) << OIIO::geterror();
    EXPECT_EQ(in->spec().format, c.stored);
  }
}

}  // namespace

// The bundle's frames against undulor-render's, the real program, at the same depth,
// time, rate and controls: byte and float equal, short within two levels of 65535; render
// scale 1/2 against --downsample 2.
#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imageio.h>

#include <cmath>

#include "ofx_frames.h"
#include "run_tool.h"

namespace {

using namespace ofx_test;
using hostsim::Depth;
using render_tool_test::RunTool;
using render_tool_test::ScratchDir;

constexpr int kW = 96, kH = 64;
constexpr const char kPulse[] = "0:0,0.3:100,0.6:20,1:-60,1.4:0h,1.5:30";

// Straight colour and alpha in 2 x 2 blocks of one value (so that any area average at half
// resolution is the block's), each a whole level of the depth.
Picture Layer(Depth depth) {
  hostsim::World world(Depth::kFloat, kW, kH);
  hostsim::FillWorld(world, [](A_long x, A_long y) {
    const A_long bx = x / 2, by = y / 2;
    PF_PixelFloat p = hostsim::Ramp(bx, by, kW / 2, kH / 2);
    p.blue = hostsim::Checker(bx, by, 3).blue * 0.8f + 0.1f;
    p.alpha = (bx + by) % 5 == 0 ? 0.3f : (bx * by) % 7 == 0 ? 0.75f : 1.0f;
    return p;
  });
  Picture pic = PictureOf(world);
  const float levels = depth == Depth::k8 ? 255.0f : 65535.0f;
  if (depth != Depth::kFloat) {
    for (float& v : pic.rgba) v = std::round(v * levels) / levels;
  }
  return pic;
}

OIIO::TypeDesc FileType(Depth d) {
  return d == Depth::k8    ? OIIO::TypeDesc::UINT8
         : d == Depth::k16 ? OIIO::TypeDesc::UINT16
                           : OIIO::TypeDesc::FLOAT;
}

// The picture as a TIFF of straight colour at the depth, its top row first.
void WriteTiff(const Picture& pic, Depth depth, const std::string& path) {
  OIIO::ImageSpec spec(pic.width, pic.height, 4, FileType(depth));
  spec.alpha_channel = 3;
  spec.attribute("oiio:UnassociatedAlpha", 1);
  std::vector<float> rows(pic.rgba.size());
  for (int y = 0; y < pic.height; ++y) {
    std::copy(pic.At(0, pic.height - 1 - y), pic.At(0, pic.height - 1 - y) + size_t(pic.width) * 4,
              rows.begin() + std::ptrdiff_t(size_t(y) * size_t(pic.width) * 4));
  }
  auto out = OIIO::ImageOutput::create(path);
  ASSERT_TRUE(out && out->open(path, spec)) << path;
  ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, rows.data()));
  ASSERT_TRUE(out->close());
}

struct Case {
  const char* name;
  Depth depth;
  const char* fps;  // as the command line takes it
  double host_fps;  // as a host gives it
  double frame;
  bool bump = false;
  bool draft = false;
  int downsample = 1;
};

const Case kCases[] = {
    {"8-bit best at 30 fps", Depth::k8, "30", 30, 14},
    {"16-bit best at 30 fps", Depth::k16, "30", 30, 14},
    {"float best at 30 fps", Depth::kFloat, "30", 30, 14},
    {"8-bit draft at 29.97 fps", Depth::k8, "29.97", 30000.0 / 1001.0, 40, false, true},
    {"16-bit bump map at 23.976 fps", Depth::k16, "23.976", 24000.0 / 1001.0, 20, true},
    {"float draft bump map at 25 fps", Depth::kFloat, "25", 25, 31, true, true},
    {"8-bit best at half resolution", Depth::k8, "30", 30, 12, false, false, 2},
    {"float draft at half resolution", Depth::kFloat, "24", 24, 9, false, true, 2},
    {"16-bit bump map at half resolution", Depth::k16, "30", 30, 12, true, false, 2},
};

class OfxBundleAgainstTheRenderer : public testing::TestWithParam<Case> {};

TEST_P(OfxBundleAgainstTheRenderer, RendersTheRenderersFrame) {
  const Case& c = GetParam();
  const Picture picture = Layer(c.depth);
  ScratchDir dir;
  WriteTiff(picture, c.depth, dir / "in.tif");
  const int bits = c.depth == Depth::k8 ? 8 : c.depth == Depth::k16 ? 16 : 32;
  std::vector<std::string> args = {dir / "in.tif",
                                   "--frames",
                                   std::to_string(int(c.frame)),
                                   "--fps",
                                   c.fps,
                                   "--depth",
                                   std::to_string(bits),
                                   "--pulse",
                                   kPulse,
                                   "--center",
                                   "40,25",
                                   "--amplitude",
                                   "350",
                                   "--span",
                                   "1.2",
                                   "--quality",
                                   c.draft ? "draft" : "best",
                                   "--downsample",
                                   std::to_string(c.downsample),
                                   "-o",
                                   dir / "out.tif"};
  if (c.bump) args.push_back("--bump");
  const auto run = RunTool(args);
  ASSERT_EQ(run.status, 0) << run.err;

  HostOptions options;
  options.fps = c.host_fps;
  auto host = LoadedHost(options);
  Effect& inst = host->CreateInstance(kOfxImageEffectContextFilter, c.depth);
  host->Connect(inst, picture);
  SetKeys(inst, "pulse", {{0, 0}, {0.3, 100}, {0.6, 20}, {1, -60}, {1.4, 0, true}, {1.5, 30}});
  SetPoint(inst, "center", 40, kH - 25);  // --center's y runs down from the top
  SetValue(inst, "amplitude", 350);
  SetValue(inst, "span", 1.2);
  SetValue(inst, "bump", c.bump ? 1 : 0);
  FrameRequest request;
  request.time = c.frame;
  request.scale = 1.0 / c.downsample;
  request.draft = c.draft;
  const Frame frame = host->Render(inst, request);
  ASSERT_EQ(frame.status, kOfxStatOK);
  EXPECT_TRUE(host->TakeMessages().empty());
  EXPECT_EQ(TakeViolations(), std::vector<std::string>{});

  // Straight colour as the file holds it, not multiplied by alpha on the way in.
  OIIO::ImageSpec config;
  config.attribute("oiio:UnassociatedAlpha", 1);
  OIIO::ImageBuf rendered(dir / "out.tif", 0, 0, nullptr, &config);
  ASSERT_TRUE(rendered.read(0, 0, true, OIIO::TypeDesc::FLOAT)) << rendered.geterror();
  const OIIO::ImageSpec& spec = rendered.spec();
  const OutputImage& out = frame.output;
  ASSERT_EQ(spec.width, out.bounds.x2 - out.bounds.x1);
  ASSERT_EQ(spec.height, out.bounds.y2 - out.bounds.y1);
  const double level = c.depth == Depth::k8 ? 1.0 / 255 : 1.0 / 65535;
  const double tolerance = c.depth == Depth::k16 ? 2 * level : 0.0;
  double worst = 0;
  int where_x = -1, where_y = -1;
  std::vector<float> px(size_t(spec.nchannels));
  for (int y = 0; y < spec.height; ++y) {
    for (int x = 0; x < spec.width; ++x) {
      rendered.getpixel(x, y, px.data(), spec.nchannels);
      for (int ch = 0; ch < 4; ++ch) {
        const double want = ch < spec.nchannels ? px[size_t(ch)] : 1.0;  // an opaque file holds RGB
        const double d = std::fabs(out.Unit(x, out.bounds.y2 - 1 - y, ch) - want);
        if (d > worst) worst = d, where_x = x, where_y = y;
      }
    }
  }
  EXPECT_LE(worst, tolerance + 1e-7)
      << worst / level << " levels at (" << where_x << ", " << where_y << ")";
}

INSTANTIATE_TEST_SUITE_P(Table, OfxBundleAgainstTheRenderer, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& param) {
                           return render_tool_test::TestName(param.param.name);
                         });

}  // namespace

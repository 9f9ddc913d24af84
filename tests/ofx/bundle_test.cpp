// The bundle as a strict host meets it: loaded by path from its bundle, described, its
// clips and parameters declared as the effect declares its controls; each frame's regions
// and the times the pulse level's history is read at.
#include <cmath>
#include <fstream>
#include <sstream>

#include "effect/param_ids.h"
#include "hostsim/effect_module.h"
#include "hostsim/host.h"
#include "ofx_frames.h"

namespace {

using namespace ofx_test;
using hostsim::Depth;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(OfxBundle, IsLaidOutAsHostsLookForIt) {
  const std::string binary = UNDULOR_OFX_BINARY;
#if defined(_WIN32)
  const std::string arch = "Win64";
#else
  const std::string arch = "Linux-x86-64";
#endif
  const std::string tail = "Undulor.ofx.bundle/Contents/" + arch + "/Undulor.ofx";
  ASSERT_GE(binary.size(), tail.size());
  EXPECT_EQ(binary.substr(binary.size() - tail.size()), tail);
  const std::string contents =
      binary.substr(0, binary.size() - tail.size()) + "Undulor.ofx.bundle/Contents/";
  const std::string plist = Slurp(contents + "Info.plist");
  EXPECT_NE(plist.find("<key>CFBundleExecutable</key>\n  <string>Undulor.ofx</string>"),
            std::string::npos)
      << plist;
  EXPECT_NE(plist.find("<string>com.orvane.Undulor</string>"), std::string::npos);
}

TEST(OfxBundle, DescribesOnePluginAsTheEffectIsKnown) {
  TestHost host;
  host.Load(UNDULOR_OFX_BINARY);
  const OfxPlugin& p = host.plugin();
  EXPECT_STREQ(p.pluginIdentifier, "com.orvane.Undulor");
  EXPECT_EQ(p.pluginVersionMajor, 1u);
  EXPECT_EQ(p.pluginVersionMinor, 6u);
  const PropertySet& d = host.descriptor().props;
  EXPECT_EQ(d.GetString(kOfxPropLabel), "Undulor");
  EXPECT_EQ(d.GetString(kOfxImageEffectPluginPropGrouping), "Distort");
  EXPECT_EQ(d.Ints(kOfxPropVersion), (std::vector<int>{1, 6, 0}));
  EXPECT_EQ(
      d.Strings(kOfxImageEffectPropSupportedContexts),
      (std::vector<std::string>{kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral}));
  EXPECT_EQ(d.Strings(kOfxImageEffectPropSupportedPixelDepths),
            (std::vector<std::string>{kOfxBitDepthByte, kOfxBitDepthShort, kOfxBitDepthFloat}));
  EXPECT_EQ(d.GetString(kOfxImageEffectPluginRenderThreadSafety), kOfxImageEffectRenderFullySafe);
  EXPECT_EQ(d.GetInt(kOfxImageEffectPluginPropHostFrameThreading), 0);
  EXPECT_EQ(d.GetInt(kOfxImageEffectPropSupportsTiles), 1);
  EXPECT_EQ(d.GetInt(kOfxImageEffectPropSupportsMultiResolution), 1);
  EXPECT_EQ(d.GetInt(kOfxImageEffectPropSupportsMultipleClipDepths), 0);
  EXPECT_EQ(d.GetInt(kOfxImageEffectPropTemporalClipAccess), 0);
  EXPECT_EQ(TakeViolations(), std::vector<std::string>{});
}

// Each parameter by script name: its type, the effect's label in UTF-8, its default and
// range; a context the effect has no use for is refused.
TEST(OfxBundle, DeclaresTheEffectsControlsInEveryContextItSupports) {
  TestHost host;
  host.Load(UNDULOR_OFX_BINARY);
  EXPECT_EQ(host.DescribeInContext(kOfxImageEffectContextGenerator), kOfxStatErrUnsupported);
  for (const char* context : {kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral}) {
    SCOPED_TRACE(context);
    ASSERT_EQ(host.DescribeInContext(context), kOfxStatOK);
    Effect& d = host.ContextDescriptor(context);
    ASSERT_EQ(d.clips.size(), 2u);
    for (const char* clip : {kOfxImageEffectSimpleSourceClipName, kOfxImageEffectOutputClipName}) {
      ASSERT_TRUE(d.FindClip(clip)) << clip;
      EXPECT_EQ(d.FindClip(clip)->props.Strings(kOfxImageEffectPropSupportedComponents),
                std::vector<std::string>{kOfxImageComponentRGBA});
      EXPECT_EQ(d.FindClip(clip)->props.GetInt(kOfxImageEffectPropSupportsTiles), 1);
    }
    const struct {
      const char* name;
      const char* type;
      const char* label;
      std::vector<double> default_value;
      double min, max;
    } doubles[] = {
        {"center", kOfxParamTypeDouble2D, "\xE4\xB8\xAD\xE5\xBF\x83", {0.5, 0.5}, 0, 0},
        {"pulse",
         kOfxParamTypeDouble,
         "\xE8\x84\x89\xE5\x86\xB2\xE7\x94\xB5\xE5\xB9\xB3\xEF\xBC\x88\xE5\x8A\xA8\xE7\x94\xBB\xEF"
         "\xBC\x89",
         {100},
         -10000,
         10000},
        {"span",
         kOfxParamTypeDouble,
         "\xE6\x97\xB6\xE9\x97\xB4\xE8\xB7\xA8\xE5\xBA\xA6\xEF\xBC\x88\xE7\xA7\x92\xEF\xBC\x89",
         {1},
         0,
         10},
        {"amplitude", kOfxParamTypeDouble, "\xE6\x8C\xAF\xE5\xB9\x85", {100}, -10000, 10000},
    };
    for (const auto& c : doubles) {
      SCOPED_TRACE(c.name);
      Param* p = d.FindParam(c.name);
      ASSERT_TRUE(p);
      EXPECT_EQ(p->type, c.type);
      EXPECT_EQ(p->props.GetString(kOfxPropLabel), c.label);
      EXPECT_EQ(p->props.GetString(kOfxParamPropScriptName), c.name);
      EXPECT_EQ(p->props.Doubles(kOfxParamPropDefault), c.default_value);
      if (p->type == kOfxParamTypeDouble2D) {
        EXPECT_EQ(p->props.GetString(kOfxParamPropDoubleType), kOfxParamDoubleTypeXYAbsolute);
        EXPECT_EQ(p->props.GetString(kOfxParamPropDefaultCoordinateSystem),
                  kOfxParamCoordinatesNormalised);
      } else {
        EXPECT_EQ(p->props.GetDouble(kOfxParamPropMin), c.min);
        EXPECT_EQ(p->props.GetDouble(kOfxParamPropMax), c.max);
      }
    }
    EXPECT_EQ(d.FindParam("pulse")->props.GetString(kOfxParamPropCacheInvalidation),
              kOfxParamInvalidateValueChangeToEnd);
    Param* bump = d.FindParam("bump");
    ASSERT_TRUE(bump);
    EXPECT_EQ(bump->type, kOfxParamTypeBoolean);
    EXPECT_EQ(bump->props.GetString(kOfxPropLabel),
              "\xE6\xB8\xB2\xE6\x9F\x93\xE5\x87\xB9\xE5\x87\xB8\xE8\xB4\xB4\xE5\x9B\xBE\xEF\xBC\x88"
              "RGBA\xEF\xBC\x89");
    EXPECT_EQ(bump->props.GetInt(kOfxParamPropDefault), 0);
    Param* keys = d.FindParam("pulseKeys");
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->type, kOfxParamTypeString);
    EXPECT_EQ(keys->props.GetString(kOfxParamPropDefault), "");
    EXPECT_EQ(keys->props.GetInt(kOfxParamPropAnimates), 0);
  }
  EXPECT_EQ(TakeViolations(), std::vector<std::string>{});
}

Picture Ramp(int w, int h) {
  hostsim::World world(Depth::kFloat, w, h);
  hostsim::FillWorld(world, [&](A_long x, A_long y) {
    PF_PixelFloat p = hostsim::Ramp(x, y, w, h);
    p.alpha = (x / 3 + y / 2) % 5 == 0 ? 0.25f : 1.0f;
    return p;
  });
  return PictureOf(world);
}

// The output covers the source and asks for all of it, even for a tile; its colour is
// held as the source's; the frame changes with time alone.
TEST(OfxBundle, AsksForTheWholeSourceAndDefinesTheOutputAsTheSource) {
  auto host = LoadedHost();
  for (bool premultiplied : {false, true}) {
    Effect& inst = host->CreateInstance(kOfxImageEffectContextFilter, Depth::k8);
    host->Connect(inst, Ramp(40, 30), premultiplied);
    FrameRequest tile;
    tile.time = 12;
    tile.window = OfxRectI{5, 6, 21, 17};
    const Frame frame = host->Render(inst, tile);
    ASSERT_EQ(frame.status, kOfxStatOK);
    EXPECT_EQ(frame.rod.x1, 0);
    EXPECT_EQ(frame.rod.y1, 0);
    EXPECT_EQ(frame.rod.x2, 40);
    EXPECT_EQ(frame.rod.y2, 30);
    ASSERT_TRUE(inst.source_roi);
    EXPECT_EQ(inst.source_roi->x1, 0);
    EXPECT_EQ(inst.source_roi->y1, 0);
    EXPECT_EQ(inst.source_roi->x2, 40);
    EXPECT_EQ(inst.source_roi->y2, 30);
    EXPECT_EQ(frame.output.premultiplied, premultiplied);
    host->DestroyInstance(inst);
  }
  EXPECT_EQ(TakeViolations(), std::vector<std::string>{});
}

// A source of infinite extent (a generator's) is rippled within the project.
TEST(OfxBundle, ASourceOfInfiniteExtentIsHeldToTheProject) {
  auto host = LoadedHost();
  std::vector<unsigned char> frames[2];
  for (bool infinite : {false, true}) {
    Effect& inst = host->CreateInstance(kOfxImageEffectContextFilter, Depth::k8);
    host->Connect(inst, Ramp(40, 30));
    inst.FindClip(kOfxImageEffectSimpleSourceClipName)->infinite_region = infinite;
    SetKeys(inst, "pulse", {{0.0, 0.0}, {0.3, 100.0}});
    FrameRequest request;
    request.time = 12;
    const Frame frame = host->Render(inst, request);
    ASSERT_EQ(frame.status, kOfxStatOK);
    ASSERT_TRUE(inst.source_roi);
    EXPECT_EQ(inst.source_roi->x2, 40);
    EXPECT_EQ(inst.source_roi->y2, 30);
    frames[infinite] = frame.output.pixels;
    host->DestroyInstance(inst);
  }
  EXPECT_EQ(frames[0], frames[1]);
  EXPECT_EQ(TakeViolations(), std::vector<std::string>{});
}

// Every past time the effect reads the pulse level at is one paramGetValueAtTime, in
// frames: the times of the module's own checkouts on the stand-in host, in its units, at
// whole units of 1/den of a frame.
TEST(OfxBundle, ReadsThePulseHistoryFromTheHostAtTheTimesTheProfileNeeds) {
  hostsim::EffectModule module;
  std::string error;
  ASSERT_TRUE(module.Load(UNDULOR_MODULE_PATH, "MainEntry", error)) << error;
  const struct {
    double fps;
    uint32_t num, den;
    double frame;
  } rates[] = {{30, 30, 1, 20},
               {30000.0 / 1001.0, 30000, 1001, 45},
               {24000.0 / 1001.0, 24000, 1001, 7},
               {25, 25, 1, 3}};
  for (const auto& r : rates) {
    SCOPED_TRACE(r.num);
    HostOptions options;
    options.fps = r.fps;
    auto host = LoadedHost(options);
    Effect& inst = host->CreateInstance(kOfxImageEffectContextFilter, Depth::k8);
    host->Connect(inst, Ramp(64, 40));
    SetKeys(inst, "pulse", {{0.0, 0.0}, {0.5, 100.0}});
    FrameRequest request;
    request.time = r.frame;
    ASSERT_EQ(host->Render(inst, request).status, kOfxStatOK);
    const std::vector<double> read = ParamOf(inst, "pulse").ReadTimes();

    hostsim::HostSettings s;
    s.layer_width = 64;
    s.layer_height = 40;
    s.time_scale = r.num;
    s.time_step = static_cast<A_long>(r.den);
    s.current_time = static_cast<A_long>(r.frame * r.den);
    hostsim::Host direct(module.entry(), s);
    ASSERT_EQ(direct.Setup(), PF_Err_NONE);
    direct.trace().enabled = true;
    hostsim::World input(Depth::k8, 64, 40), output;
    ASSERT_EQ(direct.RenderSmart(input, output), PF_Err_NONE);
    std::vector<double> expected;
    for (const auto& e : direct.trace().Of(hostsim::HostCall::kCheckoutParam)) {
      if (e.Int("index") == PARAM_PULSE_LEVEL) expected.push_back(double(e.Int("time")) / r.den);
    }
    ASSERT_GT(expected.size(), 8u);
    ASSERT_EQ(read.size(), expected.size());
    for (size_t i = 0; i < read.size(); ++i) {
      ASSERT_DOUBLE_EQ(read[i], expected[i]) << "reading " << i;
      const double units = read[i] * r.den;
      ASSERT_NEAR(units, std::round(units), 1e-6) << "reading " << i;
    }
    EXPECT_EQ(read.front(), r.frame);
    EXPECT_LT(read.back(), r.frame);
  }
  EXPECT_EQ(TakeViolations(), std::vector<std::string>{});
}

}  // namespace

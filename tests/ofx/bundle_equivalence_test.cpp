// Paths through the bundle that must agree: a tile with the same part of the whole frame,
// a premultiplied source with the straight one premultiplied, a short render with the
// float render, images whose rows the host lays out its own way with tightly packed ones.
#include <cmath>

#include "ofx_frames.h"

namespace {

using namespace ofx_test;
using hostsim::Depth;

constexpr int kW = 72, kH = 50;

// Straight colour with alpha from transparent to opaque, each value held exactly by the
// depth being compared: at `levels` steps (32768, the stand-in host's 16 bits), or, with
// `premultipliable`, alpha 0, 0.2 or 1 and colour in steps of 5/255, whose products
// with alpha are whole levels at 8 and 16 bits (so that premultiplying loses nothing).
Picture Layer(bool premultipliable) {
  hostsim::World world(Depth::kFloat, kW, kH);
  hostsim::FillWorld(world, [](A_long x, A_long y) {
    PF_PixelFloat p = hostsim::Ramp(x, y, kW, kH);
    p.blue = hostsim::Checker(x, y, 6).blue;
    p.alpha = float((x + 2 * y) % 9) / 8.0f;
    return p;
  });
  Picture pic = PictureOf(world);
  for (size_t i = 0; i < pic.rgba.size(); ++i) {
    float& v = pic.rgba[i];
    if (!premultipliable) {
      v = std::round(v * 32768.0f) / 32768.0f;
    } else if (i % 4 == 3) {
      v = v < 0.2f ? 0.0f : v < 0.7f ? 0.2f : 1.0f;
    } else {
      v = std::round(v * 51.0f) * 5.0f / 255.0f;
    }
  }
  return pic;
}

Effect& Rippled(TestHost& host, Depth depth, bool premultiplied = false, bool bump = false,
                bool premultipliable = false) {
  Effect& inst = host.CreateInstance(kOfxImageEffectContextFilter, depth);
  host.Connect(inst, Layer(premultipliable), premultiplied);
  SetKeys(inst, "pulse", {{0.0, 0.0}, {0.25, 100.0}, {0.5, -40.0}, {0.9, 0.0}});
  SetValue(inst, "amplitude", 500.0);
  SetValue(inst, "span", 0.8);
  SetPoint(inst, "center", 30.0, 21.0);
  SetValue(inst, "bump", bump ? 1.0 : 0.0);
  return inst;
}

Frame RenderFrame(TestHost& host, Effect& inst, double time, bool draft,
                  std::optional<OfxRectI> window = {}) {
  FrameRequest r;
  r.time = time;
  r.draft = draft;
  r.window = window;
  Frame f = host.Render(inst, r);
  EXPECT_EQ(f.status, kOfxStatOK);
  return f;
}

// The largest difference of a channel between two images over b's bounds, in unit scale;
// `premultiply_a` multiplies a's colour by its alpha first.
double MaxDifference(const OutputImage& a, const OutputImage& b, bool premultiply_a = false,
                     bool clamp_a = false) {
  double worst = 0;
  for (int y = b.bounds.y1; y < b.bounds.y2; ++y) {
    for (int x = b.bounds.x1; x < b.bounds.x2; ++x) {
      for (int c = 0; c < 4; ++c) {
        double v = a.Unit(x, y, c);
        if (premultiply_a && c < 3) v *= a.Unit(x, y, 3);
        if (clamp_a) v = std::fmin(std::fmax(v, 0.0), 1.0);
        worst = std::fmax(worst, std::fabs(v - b.Unit(x, y, c)));
      }
    }
  }
  return worst;
}

TEST(OfxBundleEquivalence, ATileIsTheSamePartOfTheWholeFrame) {
  auto host = LoadedHost();
  for (Depth depth : {Depth::k8, Depth::k16, Depth::kFloat}) {
    for (bool draft : {true, false}) {
      SCOPED_TRACE(std::string(DepthLabel(depth)) + (draft ? " draft" : " best"));
      Effect& inst = Rippled(*host, depth);
      const Frame whole = RenderFrame(*host, inst, 8, draft);
      for (const OfxRectI tile : {OfxRectI{0, 0, 36, 25}, OfxRectI{36, 0, 72, 25},
                                  OfxRectI{13, 25, 59, 50}, OfxRectI{70, 49, 72, 50}}) {
        const Frame part = RenderFrame(*host, inst, 8, draft, tile);
        ASSERT_EQ(part.output.bounds.x1, tile.x1);
        EXPECT_EQ(MaxDifference(whole.output, part.output), 0.0) << tile.x1 << "," << tile.y1;
      }
      host->DestroyInstance(inst);
    }
  }
  EXPECT_EQ(TakeViolations(), std::vector<std::string>{});
}

// A source moved by a transform upstream, its region of definition off the origin (below
// and left of it, or beyond): the same frame moved with it, the centre moved alike, at
// full and half resolution.
TEST(OfxBundleEquivalence, ASourceOffTheOriginGivesTheSameFrameMoved) {
  auto host = LoadedHost();
  for (const double scale : {1.0, 0.5}) {
    for (const OfxPointI origin : {OfxPointI{-24, -10}, OfxPointI{16, 30}}) {
      SCOPED_TRACE(std::to_string(origin.x) + "," + std::to_string(origin.y) + " at scale " +
                   std::to_string(scale));
      Effect& at_zero = Rippled(*host, Depth::k8);
      Effect& moved = Rippled(*host, Depth::k8);
      moved.FindClip(kOfxImageEffectSimpleSourceClipName)->origin = origin;
      SetPoint(moved, "center", 30.0 + origin.x, 21.0 + origin.y);
      FrameRequest r;
      r.time = 8;
      r.scale = scale;
      const Frame a = host->Render(at_zero, r);
      const Frame b = host->Render(moved, r);
      ASSERT_EQ(a.status, kOfxStatOK);
      ASSERT_EQ(b.status, kOfxStatOK);
      EXPECT_EQ(b.rod.x1, origin.x);
      EXPECT_EQ(b.rod.y2, origin.y + kH);
      ASSERT_TRUE(moved.source_roi);
      EXPECT_EQ(moved.source_roi->x1, origin.x);
      EXPECT_EQ(moved.source_roi->y1, origin.y);
      EXPECT_EQ(b.output.bounds.x1, a.output.bounds.x1 + int(origin.x * scale));
      EXPECT_EQ(b.output.bounds.y1, a.output.bounds.y1 + int(origin.y * scale));
      EXPECT_EQ(b.output.pixels, a.output.pixels);
      host->DestroyInstance(at_zero);
      host->DestroyInstance(moved);
    }
  }
  EXPECT_EQ(TakeViolations(), std::vector<std::string>{});
}

// Rows a few bytes longer than their pixels, rows from the top down (negative row bytes),
// and both: the same frame and tile as of tightly packed rows from the bottom up, and the
// padding between rows left alone.
TEST(OfxBundleEquivalence, ImagesWithTheHostsOwnRowLayoutGiveTheSameFrame) {
  struct Layout {
    const char* name;
    int padding;
    bool top_down;
  };
  const Layout layouts[] = {{"padded", 12, false}, {"top down", 0, true}, {"both", 36, true}};
  const OfxRectI tile{13, 7, 59, 41};
  for (Depth depth : {Depth::k8, Depth::k16, Depth::kFloat}) {
    Frame expected[2];
    {
      auto host = LoadedHost();
      Effect& inst = Rippled(*host, depth);
      expected[0] = RenderFrame(*host, inst, 8, false);
      expected[1] = RenderFrame(*host, inst, 8, false, tile);
    }
    for (const Layout& layout : layouts) {
      SCOPED_TRACE(std::string(DepthLabel(depth)) + ", " + layout.name);
      HostOptions options;
      options.row_padding = layout.padding;
      options.rows_top_down = layout.top_down;
      auto host = LoadedHost(options);
      Effect& inst = Rippled(*host, depth);
      EXPECT_EQ(RenderFrame(*host, inst, 8, false).output.pixels, expected[0].output.pixels);
      EXPECT_EQ(RenderFrame(*host, inst, 8, false, tile).output.pixels, expected[1].output.pixels);
      EXPECT_EQ(TakeViolations(), std::vector<std::string>{});
    }
  }
}

// Divided by alpha on the way in, multiplied on the way out: of a source whose colour
// loses nothing to premultiplying, the same frame but for the last rounding.
TEST(OfxBundleEquivalence, APremultipliedSourceGivesThePremultipliedFrame) {
  auto host = LoadedHost();
  for (Depth depth : {Depth::k8, Depth::k16, Depth::kFloat}) {
    for (bool bump : {false, true}) {
      SCOPED_TRACE(std::string(DepthLabel(depth)) + (bump ? " bump" : " ripple"));
      Effect& straight = Rippled(*host, depth, false, bump, true);
      Effect& premultiplied = Rippled(*host, depth, true, bump, true);
      const Frame s = RenderFrame(*host, straight, 6, false);
      const Frame p = RenderFrame(*host, premultiplied, 6, false);
      ASSERT_FALSE(s.output.premultiplied);
      ASSERT_TRUE(p.output.premultiplied);
      const double tolerance = depth == Depth::k8    ? 0.5 / 255
                               : depth == Depth::k16 ? 1.0 / 65535
                                                     : 1e-6;
      EXPECT_LE(MaxDifference(s.output, p.output, true), tolerance + 1e-9);
      host->DestroyInstance(straight);
      host->DestroyInstance(premultiplied);
    }
  }
  EXPECT_EQ(TakeViolations(), std::vector<std::string>{});
}

// Of a source the stand-in host's 16 bits hold exactly: the ripple within two levels of
// 65535. The bump map's own 16-bit levels lie up to one of them (two of 65535) from its
// float values, and the short's rounding adds half a level.
TEST(OfxBundleEquivalence, AShortRenderAgreesWithTheFloatRenderWithinTwoLevels) {
  auto host = LoadedHost();
  for (bool draft : {true, false}) {
    for (bool bump : {false, true}) {
      SCOPED_TRACE(std::string(draft ? "draft" : "best") + (bump ? " bump" : " ripple"));
      Effect& f = Rippled(*host, Depth::kFloat, false, bump);
      Effect& s = Rippled(*host, Depth::k16, false, bump);
      const Frame a = RenderFrame(*host, f, 7, draft);
      const Frame b = RenderFrame(*host, s, 7, draft);
      const double levels = bump ? 2.5 : 2.0;
      EXPECT_LE(MaxDifference(a.output, b.output, false, true), levels / 65535 + 1e-9);
      host->DestroyInstance(f);
      host->DestroyInstance(s);
    }
  }
  EXPECT_EQ(TakeViolations(), std::vector<std::string>{});
}

}  // namespace

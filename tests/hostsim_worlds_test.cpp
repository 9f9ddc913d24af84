// The stand-in host's worlds, copy, fill and World suite.
#include <cstring>

#include "hostsim/pixel_traits.h"
#include "render_support.h"

namespace {

using namespace undulor_test;
using hostsim::HostCall;

struct HostCalls : ::testing::Test {
  std::unique_ptr<hostsim::Host> host = MakeRenderHost(8, 8);
  hostsim::HostState& state = host->state();
  PF_UtilCallbacks& utils = state.utils;
  PF_ProgPtr ref = &state;
};

TEST(Worlds, PaddedRowsKeepPixelsApart) {
  for (Depth d : {Depth::k8, Depth::k16, Depth::kFloat}) {
    World w(d, 5, 3, 12);
    EXPECT_EQ(w->rowbytes, static_cast<A_long>(5 * hostsim::PixelSize(d) + 12));
    hostsim::FillWorld(w, [](A_long x, A_long y) {
      return PF_PixelFloat{1.0f, x / 4.0f, y / 2.0f, 0.0f};
    });
    EXPECT_FLOAT_EQ(hostsim::ReadUnit(*w.get(), 4, 2).red, 1.0f);
    EXPECT_NEAR(hostsim::ReadUnit(*w.get(), 0, 1).green, 0.5f, 1.0 / 255);
    EXPECT_EQ(w->extent_hint.right, 5);
    EXPECT_EQ((w->world_flags & PF_WorldFlag_DEEP) != 0, d == Depth::k16);
  }
  EXPECT_THROW(World(Depth::k8, 4, 4, 3), std::invalid_argument);
}

// The host recycles a frame's output world for the next frame of the same size: it is
// then as a new world, zero, unplaced, whole, and its old pixels' area table is gone.
TEST(Worlds, ARemadeWorldIsAsNew) {
  auto host = MakeRenderHost(8, 8);
  hostsim::HostState& state = host->state();
  hostsim::CurrentHostScope scope(&state);
  state.RefreshInData();
  const void* suite = nullptr;
  ASSERT_EQ(state.basic.AcquireSuite(kPFSampling16Suite, 1, &suite), 0);
  const auto& s16 = *static_cast<const PF_Sampling16Suite1*>(suite);
  World w = MakeWorld(Depth::k16, 6, 4);
  w.SetOrigin(3, 5);
  w->extent_hint = {1, 1, 2, 2};
  PF_SampPB pb{};
  pb.src = w.get();
  pb.x_radius = pb.y_radius = 65536;
  pb.area = 4 * 65536;
  PF_Pixel16 out{};
  ASSERT_EQ(s16.area_sample16(&state, 2 << 16, 2 << 16, &pb, &out), 0);
  EXPECT_EQ(out.alpha, 32768);  // the table of the ramp, opaque

  const void* pixels = w->data;
  w.Remake(Depth::k16, 6, 4);
  EXPECT_EQ(w->data, pixels);  // the same memory
  const World fresh(Depth::k16, 6, 4);
  EXPECT_TRUE(SameWorld(w, fresh));
  EXPECT_EQ(w->origin_x, 0);
  EXPECT_EQ(w->origin_y, 0);
  EXPECT_EQ(w->extent_hint.right, 6);
  EXPECT_EQ(w->extent_hint.top, 0);
  EXPECT_EQ(w->world_flags, fresh->world_flags);
  ASSERT_EQ(s16.area_sample16(&state, 2 << 16, 2 << 16, &pb, &out), 0);
  EXPECT_EQ(out.alpha, 0);  // summed again from the cleared pixels

  w.Remake(Depth::k8, 7, 3);  // another size and depth: new memory
  EXPECT_EQ(w.depth(), Depth::k8);
  EXPECT_EQ(w->rowbytes, 7 * 4);
  EXPECT_EQ(w->world_flags & PF_WorldFlag_DEEP, 0);
  EXPECT_TRUE(SameWorld(w, World(Depth::k8, 7, 3)));
  state.basic.ReleaseSuite(kPFSampling16Suite, 1);
}

// A SmartFX frame rendered into the output of the frame before is the frame rendered
// into a new world, whether the output is recycled (same size) or made anew.
TEST(Worlds, ASmartFrameIntoTheLastFramesOutputIsAFreshFrame) {
  auto host = MakeRenderHost(40, 30);
  host->SetValue(PARAM_PULSE_LEVEL, StepAt(1.7, -40.0, 60.0));
  host->SetValue(PARAM_AMPLITUDE, 250.0);
  const World input = MakeWorld(Depth::k8, 40, 30);
  const PF_LRect first = {0, 0, 20, 15}, same_size = {20, 15, 40, 30}, larger = {5, 5, 35, 25};
  for (const PF_LRect* next : {&same_size, &larger}) {
    World output;
    host->settings().current_time = 50;
    ASSERT_EQ(host->RenderSmart(input, output, &first), PF_Err_NONE);
    host->settings().current_time = 60;
    ASSERT_EQ(host->RenderSmart(input, output, next), PF_Err_NONE);
    World fresh;
    ASSERT_EQ(host->RenderSmart(input, fresh, next), PF_Err_NONE);
    EXPECT_TRUE(SameWorld(output, fresh));
    EXPECT_EQ(output->origin_x, next->left);
    EXPECT_EQ(output->origin_y, next->top);
  }
  // A frame that writes no pixel leaves a recycled output as clear as a new one.
  World output;
  ASSERT_EQ(host->RenderSmart(input, output, &first), PF_Err_NONE);
  host->faults().FailNth(HostCall::kIterate, 1, 77);
  EXPECT_EQ(host->RenderSmart(input, output, &same_size), 77);
  EXPECT_TRUE(SameWorld(output, World(Depth::k8, 20, 15)));
}

// The host leaves a recycled output's clear to the iteration that writes it: a frame the
// sampler stops half way keeps the pixels it wrote, and every other pixel is clear, not
// the frame before's.
TEST(Worlds, AFrameStoppedHalfWayKeepsWhatItWroteAndNothingOfTheFrameBefore) {
  for (unsigned threads : {1u, 4u}) {
    auto host = MakeRenderHost(40, 30, threads);
    host->settings().quality = PF_Quality_LO;
    host->SetValue(PARAM_PULSE_LEVEL, StepAt(1.7, -40.0, 60.0));
    host->SetValue(PARAM_AMPLITUDE, 250.0);
    host->settings().current_time = 50;
    const World input = MakeWorld(Depth::k8, 40, 30);
    World rendered, output;
    ASSERT_EQ(host->RenderSmart(input, rendered), PF_Err_NONE);
    host->SetValue(PARAM_BUMP_MAP, 1.0);  // the frame before: grey, half transparent
    ASSERT_EQ(host->RenderSmart(input, output), PF_Err_NONE);
    host->SetValue(PARAM_BUMP_MAP, 0.0);
    host->faults().FailNth(HostCall::kSubpixelSample, 500, 91);
    ASSERT_EQ(host->RenderSmart(input, output), 91);
    int kept = 0, clear = 0, other = 0;
    for (A_long y = 0; y < 30; ++y) {
      for (A_long x = 0; x < 40; ++x) {
        const PF_Pixel8 p = output.At<PF_Pixel8>(x, y), r = rendered.At<PF_Pixel8>(x, y);
        if (std::memcmp(&p, &r, sizeof p) == 0) {
          ++kept;
        } else if (p.alpha == 0 && p.red == 0 && p.green == 0 && p.blue == 0) {
          ++clear;
        } else {
          ++other;
        }
      }
    }
    EXPECT_EQ(other, 0) << threads << " threads";
    EXPECT_GE(kept, 499) << threads << " threads";
    EXPECT_GT(clear, 0) << threads << " threads";
    if (threads == 1) {
      EXPECT_EQ(kept, 499) << "the pixels before the failing one";
    }
  }
}

TEST_F(HostCalls, FillConvertsTheEightBitColourToTheWorldsDepth) {
  const PF_Pixel8 grey = {128, 128, 128, 128};
  World w8(Depth::k8, 3, 2), w16(Depth::k16, 3, 2), wf(Depth::kFloat, 3, 2);
  ASSERT_EQ(utils.fill(ref, &grey, nullptr, w8.get()), PF_Err_NONE);
  ASSERT_EQ(utils.fill(ref, &grey, nullptr, w16.get()), PF_Err_NONE);
  ASSERT_EQ(utils.fill(ref, &grey, nullptr, wf.get()), PF_Err_NONE);
  EXPECT_EQ(w8.At<PF_Pixel8>(2, 1).red, 128);
  EXPECT_EQ(w16.At<PF_Pixel16>(2, 1).red, 16448);
  EXPECT_FLOAT_EQ(wf.At<PF_PixelFloat>(2, 1).red, 128 / 255.0f);
  // A null colour is transparent black; a rectangle limits the fill.
  const PF_Rect r = {1, 0, 2, 1};
  ASSERT_EQ(utils.fill(ref, nullptr, &r, w16.get()), PF_Err_NONE);
  EXPECT_EQ(w16.At<PF_Pixel16>(1, 0).alpha, 0);
  EXPECT_EQ(w16.At<PF_Pixel16>(0, 0).alpha, 16448);
  EXPECT_EQ(w16.At<PF_Pixel16>(1, 1).alpha, 16448);
  host->faults().FailNth(HostCall::kFill, 1, 88);
  EXPECT_EQ(utils.fill(ref, &grey, nullptr, w8.get()), 88);
}

TEST_F(HostCalls, CopyMovesRectanglesAndStretchesNearestNeighbour) {
  World src = MakeWorld(Depth::k8, 4, 4, [](A_long x, A_long y, A_long, A_long) {
    return PF_PixelFloat{1.0f, x / 255.0f, y / 255.0f, 0.0f};
  });
  World dst(Depth::k8, 8, 8);
  ASSERT_EQ(utils.copy(ref, src.get(), dst.get(), nullptr, nullptr), PF_Err_NONE);
  // Whole to whole: 4 x 4 stretched onto 8 x 8.
  EXPECT_EQ(dst.At<PF_Pixel8>(7, 7).red, 3);
  EXPECT_EQ(dst.At<PF_Pixel8>(2, 5).red, 1);
  EXPECT_EQ(dst.At<PF_Pixel8>(2, 5).green, 2);
  World dst2(Depth::k8, 4, 4);
  const PF_Rect s = {1, 1, 3, 3}, d = {0, 2, 2, 4};
  ASSERT_EQ(utils.copy(ref, src.get(), dst2.get(), &s, &d), PF_Err_NONE);
  EXPECT_EQ(dst2.At<PF_Pixel8>(0, 2).red, 1);
  EXPECT_EQ(dst2.At<PF_Pixel8>(1, 3).green, 2);
  EXPECT_EQ(dst2.At<PF_Pixel8>(3, 0).alpha, 0);  // outside the destination rectangle
  World other(Depth::k16, 4, 4);
  EXPECT_EQ(utils.copy(ref, src.get(), other.get(), nullptr, nullptr), PF_Err_BAD_CALLBACK_PARAM);
  host->faults().FailNth(HostCall::kCopy, 1, 99);
  EXPECT_EQ(utils.copy(ref, src.get(), dst.get(), nullptr, nullptr), 99);
}

TEST_F(HostCalls, WorldSuiteNamesEachDepthAndCanBeMadeToForget) {
  hostsim::CurrentHostScope scope(&state);
  const void* suite = nullptr;
  ASSERT_EQ(state.basic.AcquireSuite(kPFWorldSuite, 2, &suite), 0);
  const auto& ws = *static_cast<const PF_WorldSuite2*>(suite);
  const struct {
    Depth depth;
    PF_PixelFormat format;
    const char* chars;
  } cases[] = {{Depth::k8, PF_PixelFormat_ARGB32, "argb"},
               {Depth::k16, PF_PixelFormat_ARGB64, "ae16"},
               {Depth::kFloat, PF_PixelFormat_ARGB128, "ae32"}};
  for (const auto& c : cases) {
    World w(c.depth, 2, 2);
    PF_PixelFormat f = PF_PixelFormat_INVALID;
    ASSERT_EQ(ws.PF_GetPixelFormat(w.get(), &f), PF_Err_NONE);
    EXPECT_EQ(f, c.format);
    // The code is the four characters read little-endian.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f), 4), c.chars);
  }
  host->faults().pixel_format_unknown = true;
  World w(Depth::k8, 2, 2);
  PF_PixelFormat f = 0;
  ws.PF_GetPixelFormat(w.get(), &f);
  EXPECT_EQ(f, PF_PixelFormat_INVALID);
  state.basic.ReleaseSuite(kPFWorldSuite, 2);
  EXPECT_EQ(host->TotalHeldSuites(), 0);
}

}  // namespace

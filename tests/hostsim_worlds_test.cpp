// The stand-in host's worlds, copy, fill and World suite.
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

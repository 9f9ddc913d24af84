// The command line's numbers, frame fields and options, parsed in-process. What a user
// sees for a bad one is checked through the real program in bad_input_test.cpp.
#include "tools/undulor_render/plan/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostsim/numbers.h"
#include "tools/undulor_render/common/tool_error.h"
#include "tools/undulor_render/plan/frame_list.h"
#include "tools/undulor_render/plan/output_pattern.h"

namespace {

using namespace undulor_render;

TEST(Numbers, FrameRatesAreExactRatiosAndBroadcastDecimalsTheirNtscRates) {
  struct {
    const char* text;
    bool ok;
    uint32_t num, den;
  } cases[] = {
      {"24", true, 24, 1},          {"25", true, 25, 1},
      {"30", true, 30, 1},          {"29.97", true, 30000, 1001},
      {"23.976", true, 24000, 1001}, {"59.94", true, 60000, 1001},
      {"30000/1001", true, 30000, 1001}, {"60/2", true, 30, 1},
      {"12.5", true, 25, 2},        {"30.0", true, 30, 1},
      {"0", false, 0, 0},           {"-24", false, 0, 0},
      {"24/0", false, 0, 0},        {"abc", false, 0, 0},
      {"", false, 0, 0},            {"1.2.3", false, 0, 0},
      {"24/", false, 0, 0},         {"/24", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    hostsim::Ratio r;
    ASSERT_EQ(hostsim::ParseFrameRate(c.text, r), c.ok);
    if (c.ok) {
      EXPECT_EQ(r.num, c.num);
      EXPECT_EQ(r.den, c.den);
    }
  }
}

TEST(Numbers, PixelAspectDecimalsAreExactFractions) {
  hostsim::Ratio r;
  ASSERT_TRUE(hostsim::ParseRatio("0.9", r));
  EXPECT_EQ(r.num, 9u);
  EXPECT_EQ(r.den, 10u);
  ASSERT_TRUE(hostsim::ParseRatio("10/11", r));
  EXPECT_EQ(r.num, 10u);
  EXPECT_EQ(r.den, 11u);
  // No broadcast rounding outside frame rates.
  ASSERT_TRUE(hostsim::ParseRatio("29.97", r));
  EXPECT_EQ(r.num, 2997u);
  EXPECT_EQ(r.den, 100u);
}

TEST(OutputPattern, FrameFieldsArePaddedToTheirWidth) {
  struct {
    const char* text;
    long long frame;
    const char* path;
  } cases[] = {
      {"out/f_####.png", 7, "out/f_0007.png"},
      {"out/f_#.png", 123, "out/f_123.png"},
      {"f_%04d.exr", 42, "f_0042.exr"},
      {"f_%d.exr", 42, "f_42.exr"},
      {"still.png", 9, "still.png"},
      {"100%.png", 3, "100%.png"},
      {"f_####.png", 123456, "f_123456.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    OutputPattern p;
    std::string error;
    ASSERT_TRUE(p.Parse(c.text, error)) << error;
    EXPECT_EQ(p.PathOf(c.frame), c.path);
  }
  OutputPattern p;
  std::string error;
  EXPECT_FALSE(p.Parse("f_##_%04d.png", error));
  EXPECT_NE(error.find("more than one frame field"), std::string::npos);
}

// The frame a name is, for the check that no other file of a render is one of its
// frames: only names the pattern gives, read back exactly.
TEST(OutputPattern, FrameOfReadsBackOnlyTheNamesThePatternGives) {
  struct {
    const char* pattern;
    const char* path;
    long long frame;  // -1: none
  } cases[] = {
      {"out/f_####.png", "out/f_0003.png", 3},
      {"out/f_####.png", "out/f_12345.png", 12345},
      {"out/f_####.png", "out/f_003.png", -1},    // not padded as the pattern pads
      {"out/f_####.png", "out/f_00003.png", -1},  // padded further
      {"out/f_####.png", "out/f_0003.tif", -1},
      {"out/f_####.png", "out/g_0003.png", -1},
      {"out/f_####.png", "out/f_.png", -1},
      {"out/f_####.png", "out/f_00x3.png", -1},
      {"f_%d.exr", "f_42.exr", 42},
      {"f_%d.exr", "f_042.exr", -1},
      {"still.png", "still.png", -1},  // no field: compared as one file elsewhere
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " " + c.path);
    OutputPattern p;
    std::string error;
    ASSERT_TRUE(p.Parse(c.pattern, error)) << error;
    const std::optional<long long> frame = p.FrameOf(c.path);
    EXPECT_EQ(frame.value_or(-1), c.frame);
  }
}

Options Parse(std::vector<std::string> args) { return ParseCommandLine(args); }

TEST(CommandLine, DefaultsAreWhatAUserExpects) {
  const Options o = Parse({"in.png", "-o", "out.png"});
  EXPECT_EQ(o.input, "in.png");
  EXPECT_EQ(o.output, "out.png");
  // The footage decides these once it is open.
  EXPECT_FALSE(o.frames);
  EXPECT_FALSE(o.start);
  EXPECT_FALSE(o.fps);
  EXPECT_FALSE(o.pixel_aspect);
  EXPECT_FALSE(o.time_scale);
  EXPECT_EQ(o.quality, PF_Quality_HI);
  EXPECT_FALSE(o.depth_bits);
  EXPECT_EQ(o.downsample_x, 1u);
  EXPECT_EQ(o.downsample_y, 1u);
  EXPECT_FALSE(o.path);
  EXPECT_EQ(o.threads, 0u);
  EXPECT_FALSE(o.pulse || o.span || o.amplitude || o.center || o.bump);
}

TEST(CommandLine, OptionsTakeTheirValueAfterASpaceOrAnEqualsSign) {
  const Options o = Parse({"--demo=64x48", "--frames=3-12", "--fps", "29.97", "--time-scale=2400",
                           "--quality", "draft", "--depth=16", "--downsample", "2,4",
                           "--pixel-aspect", "10/11", "--path=classic", "--threads", "3",
                           "--pulse", "0:0,1:100h", "--center=10,20", "--bump",
                           "--output=f_####.png"});
  EXPECT_TRUE(o.demo);
  EXPECT_EQ(o.demo_width, 64);
  EXPECT_EQ(o.demo_height, 48);
  ASSERT_TRUE(o.frames);
  EXPECT_EQ(o.frames->front(), 3);
  EXPECT_EQ(o.frames->largest(), 12);
  EXPECT_EQ(o.frames->count(), 10);
  EXPECT_EQ(o.fps->num, 30000u);
  EXPECT_EQ(*o.time_scale, 2400u);
  EXPECT_EQ(o.quality, PF_Quality_LO);
  EXPECT_EQ(*o.depth_bits, 16);
  EXPECT_EQ(o.downsample_x, 2u);
  EXPECT_EQ(o.downsample_y, 4u);
  EXPECT_EQ(o.pixel_aspect->num, 10u);
  EXPECT_EQ(o.pixel_aspect->den, 11u);
  EXPECT_EQ(*o.path, RenderPath::kClassic);
  EXPECT_EQ(o.threads, 3u);
  ASSERT_TRUE(o.pulse);
  EXPECT_EQ(o.pulse->value.keys().size(), 2u);
  ASSERT_TRUE(o.center);
  EXPECT_EQ(o.center->value.At(0), 10);
  EXPECT_EQ(o.center->y.At(0), 20);
  ASSERT_TRUE(o.bump);
  EXPECT_EQ(o.bump->value.At(0), 1);
}

// Frames in the order given: single frames, ranges, every S-th frame of a range.
TEST(FrameList, FramesRangesStepsAndListsInTheOrderGiven) {
  struct {
    const char* text;
    std::vector<long long> frames;
    const char* shown;
  } cases[] = {
      {"12", {12}, "12"},
      {"0-4", {0, 1, 2, 3, 4}, "0-4"},
      {"1001-1009x4", {1001, 1005, 1009}, "1001,1005,1009"},
      {"1001-1010x4", {1001, 1005, 1009}, "1001,1005,1009"},
      {"7,1-3,20-22", {7, 1, 2, 3, 20, 21, 22}, "7,1-3,20-22"},
      {"5-5x3", {5}, "5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    FrameList list;
    std::string error;
    ASSERT_TRUE(ParseFrameList(c.text, kMaxFrameNumber, list, error)) << error;
    EXPECT_EQ(list.frames(), c.frames);
    EXPECT_EQ(list.Text(), c.shown);
  }
  FrameList list;
  std::string error;
  ASSERT_TRUE(ParseFrameList("3-6,7", kMaxFrameNumber, list, error));
  EXPECT_TRUE(list.consecutive());
  ASSERT_TRUE(ParseFrameList("3-6,8", kMaxFrameNumber, list, error));
  EXPECT_FALSE(list.consecutive());
  EXPECT_EQ(list.smallest(), 3);
  EXPECT_EQ(list.largest(), 8);
}

TEST(FrameList, WhatIsNoFrameListSaysWhichPart) {
  struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "expected a frame N, a range A-B or every S-th frame A-BxS, of frames 0 to 9999999"},
      {"9-3", "the range runs backwards"},
      {"1-9,9-3", "\"9-3\": the range runs backwards"},
      {"1-9x0", "expected a frame N"},
      {"1x2", "expected a frame N"},
      {"1-9,", "\"\": expected a frame N"},
      {"-3", "expected a frame N"},
      {"10000000", "of frames 0 to 9999999"},
      {"1-5,3", "frame 3 is named twice"},
      {"0-10x2,4", "frame 4 is named twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    FrameList list;
    std::string error;
    EXPECT_FALSE(ParseFrameList(c.text, kMaxFrameNumber, list, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST(CommandLine, BumpKeysAlwaysHoldForACheckboxHasNoInBetween) {
  const Options o = Parse({"--demo", "-o", "x.png", "--bump=0:0,1:1,2:0"});
  ASSERT_TRUE(o.bump);
  EXPECT_EQ(o.bump->value.At(0.9), 0);
  EXPECT_EQ(o.bump->value.At(1.5), 1);
  EXPECT_EQ(Parse({"--demo", "-o", "x.png", "--bump=off"}).bump->value.At(0), 0);
}

TEST(CommandLine, InformationOptionsNeedNoInputOrOutput) {
  EXPECT_TRUE(Parse({"--about"}).about);
  EXPECT_TRUE(Parse({"--list-params"}).list_params);
  EXPECT_TRUE(Parse({"-h"}).help);
}

TEST(CommandLine, MalformedCommandLinesAreUsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {"in.png"},                                // no output
      {"-o", "x.png"},                           // no input
      {"in.png", "--demo", "-o", "x.png"},       // both
      {"a.png", "b.png", "-o", "x.png"},         // two inputs
      {"in.png", "-o"},                          // missing value
      {"in.png", "-o", "x.png", "--quiet=yes"},  // a switch with a value
      {"--demo=64", "-o", "x.png"},              // size without x
      {"in.png", "-o", "x.png", "--downsample", "0"},
      {"in.png", "-o", "x.png", "--threads", "-1"},
      {"in.png", "-o", "x.png", "--write-threads", "x"},
      {"in.png", "-o", "x.png", "--frames", "5-"},
      {"in.png", "-o", "x.png", "--pixel-aspect", "0"},
      {"in.png", "-o", "x.png", "--depth", "24"},
      {"in.png", "-o", "x.png", "--start", "-1"},
      {"in.png", "-o", "x.png", "--data-type", "double"},
      {"in.png", "-o", "x.png", "--jpeg-quality", "0"},
      {"in.png", "-o", "x.png", "--pulse-range", "0"},
      {"in.png", "-o", "x.png", "--pulse-audio-release", "-1"},
      {"in.png", "-o", "x.png", "--pulse-range", "0,50"},  // without --pulse-audio
      {"in.png", "-o", "x.png", "--pulse", "5", "--pulse-audio", "a.wav"},
      {"in.png", "-o", "x.png", "--codec", ""},
      {"in.png", "-o", "x.png", "--colorspace", ""},
  };
  for (const auto& args : cases) {
    std::string joined;
    for (const std::string& a : args) joined += a + " ";
    SCOPED_TRACE(joined);
    try {
      ParseCommandLine(args);
      ADD_FAILURE() << "accepted";
    } catch (const ToolError& e) {
      EXPECT_EQ(e.status(), kExitUsage) << e.what();
    }
  }
}

}  // namespace

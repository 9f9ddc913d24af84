// Frame N is picture N: clips made by the ffmpeg command line in the containers and
// codings users bring (long GOPs in MPEG transport and program streams, B-frames in
// AVI, edit lists, a variable rate, animated GIF), each picture numbered by bars, read
// back frame by frame with the renderer's reader, and through the renderer.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "made_media.h"
#include "media_fixtures.h"
#include "run_tool.h"
#include "tools/undulor_render/common/tool_error.h"
#include "tools/undulor_render/footage/footage.h"

namespace {

using footage_test::NumberedPictures;
using footage_test::PictureNumber;
using footage_test::RunFfmpeg;
using render_tool_test::RunTool;
using render_tool_test::ScratchDir;
using render_tool_test::ToolRun;

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A clip as ffmpeg makes it: numbered pictures encoded into `name`, then, when `then`
// is given, that file remade from the first one ("{first}" in it).
struct Clip {
  const char* name;
  int pictures;
  const char* rate;
  std::string filters;  // added to the numbered pictures' filters
  std::vector<std::string> encode;
  std::vector<std::string> then;
};

std::string MakeClip(const ScratchDir& dir, const Clip& clip) {
  const std::string path = dir / clip.name;
  if (clip.then.empty()) {
    RunFfmpeg(
        Join(Join(NumberedPictures(clip.pictures, clip.rate, clip.filters), clip.encode), {path}));
    return path;
  }
  const std::string first = dir / ("first_" + std::string(clip.name));
  RunFfmpeg(
      Join(Join(NumberedPictures(clip.pictures, clip.rate, clip.filters), clip.encode), {first}));
  std::vector<std::string> again = clip.then;
  for (std::string& a : again) {
    if (a == "{first}") a = first;
  }
  RunFfmpeg(Join(again, {path}));
  return path;
}

// Twenty pictures at 15 a second, then twenty at 30 (times in thirtieths): 2 s in all.
const std::string kVariableRate = ",setpts='if(lt(N,20),2*N,N+20)'";
long long Same(long long f) { return f; }
long long VariableAt30(long long f) { return f < 40 ? f / 2 : f - 20; }

struct PictureCase {
  const char* description;
  Clip clip;
  std::optional<hostsim::Ratio> rate;  // the frames' rate; unset: the clip's own
  long long frames;
  std::function<long long(long long)> picture_of;
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.description; }

class FramePictures : public testing::TestWithParam<PictureCase> {};

// Every frame, in order and out of it, is the picture shown at its time, from the first
// to the last; there is no frame past the clip's end.
TEST_P(FramePictures, EachFrameIsThePictureShownAtItsTime) {
  const PictureCase& c = GetParam();
  ScratchDir dir;
  const std::string path = MakeClip(dir, c.clip);
  const auto footage = undulor_render::OpenFootage(path, c.rate);
  const undulor_render::FootageInfo& info = footage->info();
  EXPECT_EQ(info.kind, undulor_render::FootageKind::kVideo);
  EXPECT_TRUE(info.warnings.empty()) << info.warnings.front();
  ASSERT_EQ(info.frame_count, c.frames);
  std::vector<long long> shown, expected;
  for (long long f = 0; f < c.frames; ++f) {
    shown.push_back(PictureNumber(footage->ReadFrame(f).rgba));
    expected.push_back(c.picture_of(f));
  }
  EXPECT_EQ(shown, expected);
  // Back to the start, past a key frame, and back again: seeks, and reads from the start
  // where a seek lands late.
  for (long long f : {c.frames - 1, 0LL, c.frames / 2, 1LL, c.frames - 2}) {
    EXPECT_EQ(PictureNumber(footage->ReadFrame(f).rgba), c.picture_of(f)) << "frame " << f;
  }
  EXPECT_THROW(footage->ReadFrame(c.frames), undulor_render::ToolError);
}

const std::vector<std::string> kLongGop = {"-c:v", "mpeg2video", "-g",   "50",
                                           "-bf",  "2",          "-q:v", "2"};

INSTANTIATE_TEST_SUITE_P(
    Containers, FramePictures,
    testing::Values(
        PictureCase{"MPEG-TS with 50-picture GOPs",
                    {"gop.ts", 100, "25", "", kLongGop, {}},
                    std::nullopt,
                    100,
                    Same},
        PictureCase{"MPEG-PS with 50-picture GOPs",
                    {"gop.mpg", 100, "25", "", kLongGop, {}},
                    std::nullopt,
                    100,
                    Same},
        PictureCase{"M2TS with 50-picture GOPs",
                    {"gop.m2ts", 100, "25", "", kLongGop, {}},
                    std::nullopt,
                    100,
                    Same},
        PictureCase{"AVI with B-frames",
                    {"bframes.avi", 30, "25", "", {"-c:v", "mpeg4", "-bf", "2", "-q:v", "2"}, {}},
                    std::nullopt,
                    30,
                    Same},
        PictureCase{"MP4 edit list starting half a second in",
                    {"edit.mp4",
                     60,
                     "30",
                     "",
                     {"-c:v", "libx264", "-g", "60", "-bf", "2"},
                     {"-ss", "0.5", "-i", "{first}", "-c", "copy"}},
                    std::nullopt,
                    45,
                    [](long long f) { return f + 15; }},
        PictureCase{
            "variable rate in Matroska",
            {"variable.mkv", 40, "30", kVariableRate, {"-c:v", "libx264", "-fps_mode", "vfr"}, {}},
            hostsim::Ratio{30, 1},
            60,
            VariableAt30},
        PictureCase{
            "variable rate in MP4",
            {"variable.mp4", 40, "30", kVariableRate, {"-c:v", "libx264", "-fps_mode", "vfr"}, {}},
            hostsim::Ratio{30, 1},
            60,
            VariableAt30},
        PictureCase{"animated GIF", {"animated.gif", 12, "10", "", {}, {}}, std::nullopt, 12, Same},
        PictureCase{"30 a second read at 15",
                    {"thirty.mkv", 30, "30", "", {"-c:v", "ffv1"}, {}},
                    hostsim::Ratio{15, 1},
                    15,
                    [](long long f) { return 2 * f; }},
        PictureCase{"30 a second read at 60",
                    {"thirty.mkv", 30, "30", "", {"-c:v", "ffv1"}, {}},
                    hostsim::Ratio{60, 1},
                    60,
                    [](long long f) { return f / 2; }}),
    [](const auto& p) { return render_tool_test::TestName(p.param.description); });

}  // namespace

// Footage through the real program: a generated sequence and a generated video rendered
// into a sequence and into a video, each frame the same as its footage frame rendered
// alone as a still; a missing frame; plate numbers and --start; an interrupted render
// resumed with --skip-existing; a video read back; the pulse keyed from a tone burst.
#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "media_fixtures.h"
#include "run_tool.h"
#include "tools/undulor_render/footage/footage.h"
#include "tools/undulor_render/footage/frame_field.h"
#include "tools/undulor_render/footage/video_reader.h"
#include "tools/undulor_render/output/sound_writer.h"
#include "tools/undulor_render/output/video_writer.h"

namespace {

using footage_test::MaxDifference;
using footage_test::PatternFrame;
using footage_test::ProbeVideo;
using footage_test::VideoProbe;
using render_tool_test::ReadFile;
using render_tool_test::RunningTool;
using render_tool_test::RunTool;
using render_tool_test::ScratchDir;
using render_tool_test::TestName;
using render_tool_test::ToolRun;

constexpr int kWidth = 64, kHeight = 36;
constexpr int kFirst = 1001, kCount = 6;
// A pulse that rises and falls within the frames, so that every frame is rippled
// differently, and a centre off the middle.
const std::vector<std::string> kRipple = {
    "--pulse", "0:0,0.05:100,0.1:0,0.15:-60", "--span", "0.3", "--amplitude", "300", "--center",
    "20,12"};

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

std::string PlatePath(const ScratchDir& dir, long long frame) {
  return undulor_render::FindFrameField(dir / "in.####.png")->NameOf(frame);
}

// The moving pattern as plates 1001-1006, and the same pictures as a lossless video.
void WriteFootage(const ScratchDir& dir) {
  for (int i = 0; i < kCount; ++i) {
    footage_test::WritePattern(PlatePath(dir, kFirst + i), kWidth, kHeight, i, false,
                               OIIO::TypeDesc::UINT8);
  }
  undulor_render::VideoSettings s;
  s.width = kWidth;
  s.height = kHeight;
  s.codec = undulor_render::VideoCodec::kFfv1;
  s.alpha = false;
  undulor_render::VideoWriter video(dir / "in.mkv", s);
  for (int i = 0; i < kCount; ++i) video.WriteFrame(PatternFrame(kWidth, kHeight, i, false).data());
  video.Finish();
}

// Float RGBA: an image file's, or a video's frame.
OIIO::ImageBuf ReadFrameOf(const std::string& path, long long frame) {
  if (undulor_render::IsVideoName(path)) {
    undulor_render::VideoReader video(path);
    return video.ReadFrame(frame).rgba;
  }
  // Straight colour, as the renderer's video reader gives it.
  OIIO::ImageSpec config;
  config.attribute("oiio:UnassociatedAlpha", 1);
  OIIO::ImageBuf image(path, 0, 0, nullptr, &config);
  image.read(0, 0, true, OIIO::TypeDesc::FLOAT);
  if (image.spec().nchannels == 3) {
    const int order[4] = {0, 1, 2, -1};
    const float one[4] = {0, 0, 0, 1};
    image = OIIO::ImageBufAlgo::channels(image, 4, order, one);
  }
  return image;
}

float Difference(const OIIO::ImageBuf& a, const OIIO::ImageBuf& b) {
  if (a.spec().width != b.spec().width || a.spec().height != b.spec().height) return INFINITY;
  return MaxDifference(static_cast<const float*>(a.localpixels()),
                       static_cast<const float*>(b.localpixels()),
                       size_t(a.spec().width) * size_t(a.spec().height) * 4);
}

struct BothWaysCase {
  const char* name;
  const char* input;   // in the scratch folder
  const char* output;  // the same
  int first;           // the input's first frame
};

void PrintTo(const BothWaysCase& c, std::ostream* os) { *os << c.name; }

class FootageBothWays : public testing::TestWithParam<BothWaysCase> {};

// Each frame of the render is its footage frame rendered alone, as a still, at the
// frame's time: nothing of one frame leaks into the next, whichever way it is read and
// written.
TEST_P(FootageBothWays, EachFrameIsItsFootageFrameRenderedAsAStill) {
  const BothWaysCase& c = GetParam();
  ScratchDir dir;
  WriteFootage(dir);
  // In the input's colour space, as the stills are: a sequence and a video differ in
  // their defaults.
  const ToolRun run =
      RunTool(With({dir / c.input, "--colorspace", "input", "-q", "-o", dir / c.output}, kRipple));
  ASSERT_EQ(run.status, 0) << run.err;
  for (int i = 0; i < kCount; ++i) {
    SCOPED_TRACE("frame " + std::to_string(c.first + i));
    const long long frame = c.first + i;
    // The footage frame as a still of its own; frame i of the footage is at i / 30 s.
    const std::string still = dir / ("still_" + std::to_string(i) + ".png");
    if (c.first == kFirst) {
      std::filesystem::copy_file(PlatePath(dir, frame), still);
    } else {
      undulor_render::VideoReader video(dir / c.input);
      ASSERT_TRUE(video.ReadFrame(i).rgba.write(still, OIIO::TypeDesc::UINT8));
    }
    const std::string alone = dir / ("alone_" + std::to_string(i) + ".png");
    const ToolRun one =
        RunTool(With({still, "--frames", std::to_string(i), "-q", "-o", alone}, kRipple));
    ASSERT_EQ(one.status, 0) << one.err;
    const std::string output = undulor_render::IsVideoName(c.output)
                                   ? dir / c.output
                                   : undulor_render::FindFrameField(dir / c.output)->NameOf(frame);
    const float difference = Difference(
        ReadFrameOf(output, undulor_render::IsVideoName(c.output) ? i : 0), ReadFrameOf(alone, 0));
    EXPECT_LE(difference, 0.5f / 255) << output;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Footage, FootageBothWays,
    testing::Values(BothWaysCase{"sequence to sequence", "in.####.png", "out.####.png", kFirst},
                    BothWaysCase{"sequence to video", "in.####.png", "out.mkv", kFirst},
                    BothWaysCase{"video to sequence", "in.mkv", "out.%04d.png", 0},
                    BothWaysCase{"video to video", "in.mkv", "out.mkv", 0}),
    [](const auto& p) { return TestName(p.param.name); });

TEST(FootageRender, AMissingFrameIsAnErrorNamingItAndNothingIsWritten) {
  ScratchDir dir;
  WriteFootage(dir);
  std::filesystem::remove(PlatePath(dir, 1004));
  std::filesystem::create_directory(dir / "out");
  const ToolRun run = RunTool({dir / "in.####.png", "-q", "-o", dir / "out/f.####.png"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_NE(run.err.find("input " + dir / "in.####.png" + ": frame 1004 is missing (" +
                         PlatePath(dir, 1004) + ")"),
            std::string::npos)
      << run.err;
  EXPECT_TRUE(std::filesystem::is_empty(dir / "out"));
  // The frames either side of the gap render.
  EXPECT_EQ(RunTool({dir / "in.####.png", "--frames", "1001-1003,1005", "-q", "-o",
                     dir / "out/f.####.png"})
                .status,
            0);
}

// Plates keep their numbers, and the first of them is at time 0 unless --start says
// which one is.
TEST(FootageRender, PlateNumbersNameTheFramesAndStartSaysWhichIsAtTimeZero) {
  ScratchDir dir;
  WriteFootage(dir);
  struct {
    std::vector<std::string> start;
    long long time_of_1003;  // in frames
  } cases[] = {{{}, 2}, {{"--start", "1000"}, 3}, {{"--start", "1003"}, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start.empty() ? "default" : c.start[1]);
    ScratchDir out;
    const ToolRun run = RunTool(
        With(With({dir / "in.####.png", "--frames", "1003-1004", "-q", "-o", out / "f.####.png"},
                  c.start),
             kRipple));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(out.List(), (std::vector<std::string>{"f.1003.png", "f.1004.png"}));
    const ToolRun alone = RunTool(With({PlatePath(dir, 1003), "--frames",
                                        std::to_string(c.time_of_1003), "-q", "-o", out / "a.png"},
                                       kRipple));
    ASSERT_EQ(alone.status, 0) << alone.err;
    EXPECT_LE(Difference(ReadFrameOf(out / "f.1003.png", 0), ReadFrameOf(out / "a.png", 0)),
              0.5f / 255);
  }
  const ToolRun early = RunTool({dir / "in.####.png", "--start", "1003", "--frames", "1001-1004",
                                 "-q", "-o", dir / "f.####.png"});
  EXPECT_EQ(early.status, 2);
  EXPECT_NE(early.err.find("frame 1001 is before --start 1003"), std::string::npos) << early.err;
  const ToolRun outside =
      RunTool({dir / "in.####.png", "--frames", "1005-1009", "-q", "-o", dir / "f.####.png"});
  EXPECT_EQ(outside.status, 2);
  EXPECT_NE(outside.err.find("holds frames 1001-1006"), std::string::npos) << outside.err;
}

// A render stopped half-way and run again with --skip-existing ends with the files an
// uninterrupted render writes, byte for byte, and renders only the frames that were not
// there.
TEST(FootageRender, AnInterruptedRenderResumedWithSkipExistingGivesTheSameFiles) {
  const std::vector<std::string> render = {"--demo=320x180", "--frames", "0-199", "--pulse",
                                           "0:0,0.5:100,1:0,2:-100,3:0"};
  ScratchDir whole, resumed;
  ASSERT_EQ(RunTool(With(render, {"-q", "-o", whole / "f_###.png"})).status, 0);

  RunningTool tool(With(render, {"-q", "-o", resumed / "f_###.png"}));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!std::filesystem::exists(resumed / "f_005.png")) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no frames written";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(kill(tool.pid(), SIGINT), 0);
  const ToolRun stopped = tool.Wait();
  const size_t kept = resumed.List().size();
  if (stopped.status == 0) GTEST_SKIP() << "the render ended before the signal came";
  ASSERT_EQ(stopped.status, 130) << stopped.err;
  ASSERT_LT(kept, 200u);

  const ToolRun rest = RunTool(With(render, {"--skip-existing", "-o", resumed / "f_###.png"}));
  ASSERT_EQ(rest.status, 0) << rest.err;
  EXPECT_NE(rest.out.find(std::to_string(200 - kept) + " frame"), std::string::npos) << rest.out;
  EXPECT_NE(rest.out.find(std::to_string(kept) + " skipped"), std::string::npos) << rest.out;
  ASSERT_EQ(resumed.List(), whole.List());
  for (const std::string& name : whole.List()) {
    EXPECT_EQ(ReadFile(resumed / name), ReadFile(whole / name)) << name;
  }
}

// A frame's file that an earlier run left spoiled is rendered again, and only a file that
// reads whole at the frame's size is skipped. Each case spoils frame 2 of five.
struct SpoiledCase {
  const char* name;
  const char* output;  // in the scratch folder
  void (*spoil)(const std::string& path);
};

void PrintTo(const SpoiledCase& c, std::ostream* os) { *os << c.name; }

void CutTo3000Bytes(const std::string& path) {
  const std::string bytes = ReadFile(path);
  ASSERT_GT(bytes.size(), 3000u);
  render_tool_test::WriteFile(path, bytes.substr(0, 3000));
}
void CutInHalf(const std::string& path) {
  const std::string bytes = ReadFile(path);
  render_tool_test::WriteFile(path, bytes.substr(0, bytes.size() / 2));
}
void DamageAByte(const std::string& path) {
  std::string bytes = ReadFile(path);
  bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0xff);
  render_tool_test::WriteFile(path, bytes);
}
void Empty(const std::string& path) { render_tool_test::WriteFile(path, ""); }
void OtherSize(const std::string& path) {
  footage_test::WritePattern(path, 32, 18, 0, false, OIIO::TypeDesc::UINT8);
}

class SkipExistingSpoiled : public testing::TestWithParam<SpoiledCase> {};

TEST_P(SkipExistingSpoiled, IsRenderedAgainAndTheWholeFramesAreSkipped) {
  const SpoiledCase& c = GetParam();
  const std::vector<std::string> render = {"--demo=320x180", "--frames", "0-4", "--pulse",
                                           "0:0,0.05:100,0.1:0"};
  ScratchDir dir, kept;
  ASSERT_EQ(RunTool(With(render, {"-q", "-o", dir / c.output})).status, 0);
  const std::string frame2 = undulor_render::FindFrameField(dir / c.output)->NameOf(2);
  const std::string whole = kept / frame2.substr(frame2.rfind('/') + 1);
  std::filesystem::copy_file(frame2, whole);
  c.spoil(frame2);
  ASSERT_NE(ReadFile(frame2), ReadFile(whole));

  const ToolRun again = RunTool(With(render, {"--skip-existing", "-o", dir / c.output}));
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out.rfind("1 frame, ", 0), 0u) << again.out;
  EXPECT_NE(again.out.find("; 4 skipped, their files there already"), std::string::npos)
      << again.out;
  // Its pixels: a TIFF file holds the time it was written.
  EXPECT_EQ(Difference(ReadFrameOf(frame2, 2), ReadFrameOf(whole, 2)), 0.0f)
      << "frame 2 is not as an uninterrupted render writes it";
}

INSTANTIATE_TEST_SUITE_P(
    Files, SkipExistingSpoiled,
    testing::Values(SpoiledCase{"PNG cut to 3000 bytes", "f_#.png", CutTo3000Bytes},
                    SpoiledCase{"PNG with a damaged byte", "f_#.png", DamageAByte},
                    SpoiledCase{"PNG of another size", "f_#.png", OtherSize},
                    SpoiledCase{"empty PNG", "f_#.png", Empty},
                    SpoiledCase{"JPEG cut in half", "f_#.jpg", CutInHalf},
                    SpoiledCase{"OpenEXR cut in half", "f_#.exr", CutInHalf},
                    SpoiledCase{"TIFF cut in half", "f_#.tif", CutInHalf}),
    [](const auto& p) { return TestName(p.param.name); });

// A video there already is skipped only when it holds every frame asked for: one with
// fewer (a stop closes a video early) is rendered again.
TEST(FootageRender, SkipExistingRendersAgainAVideoWithFewerFramesThanAsked) {
  ScratchDir dir;
  const std::string video = dir / "v.mkv";
  ASSERT_EQ(RunTool({"--demo=64x36", "--frames", "0-4", "-q", "-o", video}).status, 0);
  const ToolRun longer =
      RunTool({"--demo=64x36", "--frames", "0-9", "--skip-existing", "-o", video});
  ASSERT_EQ(longer.status, 0) << longer.err;
  EXPECT_EQ(longer.out.rfind("10 frames, ", 0), 0u) << longer.out;
  EXPECT_EQ(ProbeVideo(video).frames, 10);
  const ToolRun same = RunTool({"--demo=64x36", "--frames", "0-9", "--skip-existing", "-o", video});
  ASSERT_EQ(same.status, 0) << same.err;
  EXPECT_NE(same.out.find("there already, not written again: --skip-existing"), std::string::npos)
      << same.out;
}

// What a video output holds, as FFmpeg's libraries read it without the renderer: the
// frames, their size and pixel format, and the input's sound copied in.
TEST(FootageRender, AVideoOutputReadsBackWithItsFramesSizeFormatAndSound) {
  ScratchDir dir;
  undulor_render::WriteSound(dir / "s.m4a", footage_test::ToneBursts(1, 48000, 440, 0.5f, {{0, 1}}),
                             1, 48000);
  undulor_render::VideoSettings s;
  s.width = kWidth;
  s.height = kHeight;
  s.codec = undulor_render::VideoCodec::kH264;
  s.audio_from = dir / "s.m4a";
  {
    undulor_render::VideoWriter video(dir / "in.mp4", s);
    for (int i = 0; i < 30; ++i) video.WriteFrame(PatternFrame(kWidth, kHeight, i, false).data());
    video.Finish();
  }
  struct {
    const char* output;
    std::vector<std::string> more;
    const char* codec;
    const char* pixel_format;
    long long frames;
    const char* sound;
  } cases[] = {
      {"all.mov", {}, "prores", "yuva444p12le", 30, "aac"},
      {"part.mkv", {"--frames", "10-19"}, "ffv1", "bgra", 10, "aac"},
      {"review.mp4", {"--codec", "h264"}, "h264", "yuv420p", 30, "aac"},
      {"steps.mov", {"--frames", "0-29x3"}, "prores", "yuva444p12le", 10, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    const ToolRun run =
        RunTool(With(With({dir / "in.mp4", "-o", dir / c.output}, kRipple), c.more));
    ASSERT_EQ(run.status, 0) << run.err;
    const VideoProbe probe = ProbeVideo(dir / c.output);
    EXPECT_EQ(probe.codec, c.codec);
    EXPECT_EQ(probe.pixel_format, c.pixel_format);
    EXPECT_EQ(probe.width, kWidth);
    EXPECT_EQ(probe.height, kHeight);
    EXPECT_EQ(probe.frames, c.frames);
    EXPECT_DOUBLE_EQ(probe.frame_rate, 30.0);
    EXPECT_EQ(probe.audio_codec, c.sound);
    if (*c.sound) {
      EXPECT_NEAR(probe.audio_seconds, double(c.frames) / 30, 0.05);
      EXPECT_NE(run.out.find("sound:         copied from " + dir / "in.mp4"), std::string::npos)
          << run.out;
    } else {
      EXPECT_NE(run.out.find("left out: the frames are not consecutive"), std::string::npos)
          << run.out;
    }
  }
}

// The keys --trace shows for a sound of two tone bursts: up at the bursts, down between.
TEST(FootageRender, ThePulseFromSoundRisesAtTheBurstsAndStaysLowBetween) {
  ScratchDir dir;
  // At 30 frames a second: frames 15-20 and 45-50.
  undulor_render::WriteSound(
      dir / "bursts.wav", footage_test::ToneBursts(2.5, 48000, 440, 0.5f, {{0.5, 0.7}, {1.5, 1.7}}),
      1, 48000);
  const ToolRun run = RunTool({"--demo=32x18", "--frames", "0-74", "--pulse-audio",
                               dir / "bursts.wav", "--pulse-range", "-20,80", "-q", "--trace",
                               dir / "trace.jsonl", "-o", dir / "f_##.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::istringstream trace(ReadFile(dir / "trace.jsonl"));
  std::string first;
  ASSERT_TRUE(std::getline(trace, first));
  const std::string head = "{\"keys\":\"pulse level\",\"index\":2,\"source\":\"" +
                           dir / "bursts.wav" + "\",\"frames\":75,\"values\":\"";
  ASSERT_EQ(first.rfind(head, 0), 0u) << first;
  std::istringstream values(first.substr(head.size(), first.rfind('"') - head.size()));
  std::vector<double> keys;
  for (std::string key; std::getline(values, key, ',');) {
    keys.push_back(std::stod(key.substr(key.find(':') + 1)));
  }
  ASSERT_EQ(keys.size(), 75u);
  for (size_t f = 0; f < keys.size(); ++f) {
    const bool burst = (f >= 15 && f <= 20) || (f >= 45 && f <= 50);
    const bool edge = f == 14 || f == 21 || f == 44 || f == 51;
    if (burst) {
      EXPECT_GT(keys[f], 70) << "frame " << f;
    } else if (!edge) {
      EXPECT_NEAR(keys[f], -20, 1) << "frame " << f;
    }
  }
}

// A clip's own sound named by its path is the same sound as `--pulse-audio input`: two
// files the render only reads may be one.
TEST(FootageRender, TheInputsOwnSoundByItsNameIsTheInputsSound) {
  ScratchDir dir;
  undulor_render::WriteSound(
      dir / "bursts.wav", footage_test::ToneBursts(1.0, 48000, 440, 0.5f, {{0.3, 0.5}}), 1, 48000);
  footage_test::RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=32x18:r=30:d=1", "-i",
                           dir / "bursts.wav", "-c:v", "ffv1", "-c:a", "flac", "-shortest",
                           dir / "clip.mkv"});
  std::string keys[2];
  const char* const sounds[2] = {"input", nullptr};
  for (int i = 0; i < 2; ++i) {
    const std::string trace = dir / ("trace" + std::to_string(i) + ".jsonl");
    const ToolRun run = RunTool(
        {dir / "clip.mkv", "--pulse-audio", sounds[i] ? std::string(sounds[i]) : dir / "clip.mkv",
         "-q", "--trace", trace, "-o", dir / ("f" + std::to_string(i) + "_##.png")});
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream lines(ReadFile(trace));
    std::getline(lines, keys[i]);
    keys[i] = keys[i].substr(keys[i].find("\"values\""));
  }
  EXPECT_EQ(keys[0], keys[1]);
  EXPECT_NE(keys[0].find(":100"), std::string::npos) << "no burst in " << keys[0];
}

}  // namespace

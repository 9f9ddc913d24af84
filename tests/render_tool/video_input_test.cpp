// What a video input carries beyond its pictures' order, in clips made by the ffmpeg
// command line: a phone's display matrix, alpha beside VP9 pictures and in a GIF, field
// order and timecode carried to a video output, sound kept in step when the rate changes,
// and files the reader must speak of (cut short, of a codec with no decoder).
#include <OpenImageIO/imagebuf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "made_media.h"
#include "media_fixtures.h"
#include "run_tool.h"
#include "tools/undulor_render/common/tool_error.h"
#include "tools/undulor_render/footage/display_matrix.h"
#include "tools/undulor_render/footage/footage.h"
#include "tools/undulor_render/footage/video_reader.h"
#include "tools/undulor_render/output/sound_writer.h"

extern "C" {
#include <libavutil/display.h>
}

namespace {

using footage_test::NumberedPictures;
using footage_test::PictureNumber;
using footage_test::ProbeVideo;
using footage_test::RunFfmpeg;
using render_tool_test::RunTool;
using render_tool_test::ScratchDir;
using render_tool_test::TestName;
using render_tool_test::ToolRun;

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

float Channel(const OIIO::ImageBuf& image, int x, int y, int c) {
  float pixel[4] = {};
  image.getpixel(x, y, pixel, 4);
  return pixel[c];
}

// A frame as ffmpeg's own player turns it (it applies the display matrix), RGBA.
OIIO::ImageBuf AsFfmpegShowsIt(const ScratchDir& dir, const std::string& path) {
  const std::string png = dir / "shown.png";
  RunFfmpeg({"-i", path, "-frames:v", "1", "-pix_fmt", "rgba", png});
  OIIO::ImageBuf image(png);
  image.read(0, 0, true, OIIO::TypeDesc::FLOAT);
  return image;
}

struct TurnCase {
  const char* rotate;  // the tag ffmpeg writes as the display matrix
  int width, height;   // as seen
};

class Turned : public testing::TestWithParam<TurnCase> {};

// The pictures come upright, as a player shows them: the same as ffmpeg's own turn.
TEST_P(Turned, APhonesDisplayMatrixIsAppliedAsAPlayerDoes) {
  const TurnCase& c = GetParam();
  ScratchDir dir;
  // Bars for the number and a white square in one corner, so that every turn differs.
  RunFfmpeg(Join(NumberedPictures(5, "25", ",drawbox=x=0:y=0:w=8:h=6:color=white:t=fill"),
                 {"-c:v", "libx264", "-qp", "0", dir / "stored.mp4"}));
  RunFfmpeg({"-i", dir / "stored.mp4", "-c", "copy", "-metadata:s:v:0",
             std::string("rotate=") + c.rotate, dir / "turned.mp4"});
  const auto footage = undulor_render::OpenFootage(dir / "turned.mp4");
  EXPECT_EQ(footage->info().width, c.width);
  EXPECT_EQ(footage->info().height, c.height);
  const OIIO::ImageBuf frame = footage->ReadFrame(0).rgba;
  const OIIO::ImageBuf shown = AsFfmpegShowsIt(dir, dir / "turned.mp4");
  ASSERT_EQ(frame.spec().width, shown.spec().width);
  ASSERT_EQ(frame.spec().height, shown.spec().height);
  float worst = 0;
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      for (int ch = 0; ch < 3; ++ch) {
        worst = std::max(worst, std::fabs(Channel(frame, x, y, ch) - Channel(shown, x, y, ch)));
      }
    }
  }
  EXPECT_LE(worst, 3.0f / 255);
}

INSTANTIATE_TEST_SUITE_P(Rotations, Turned,
                         testing::Values(TurnCase{"90", 32, 64}, TurnCase{"180", 64, 32},
                                         TurnCase{"270", 32, 64}),
                         [](const auto& p) { return std::string("rotate_") + p.param.rotate; });

// The mirrored matrices ffmpeg 5.1's command line cannot write, made by FFmpeg's own
// functions: each turn and mirror is the orientation a still's Exif tag would name.
TEST(DisplayMatrix, EveryQuarterTurnAndMirrorIsTheOrientationExifNames) {
  struct Case {
    double degrees;  // clockwise, as av_display_rotation_set turns
    bool mirror;     // left to right, after the turn
    int orientation;
  } cases[] = {{0, false, 1}, {90, false, 6}, {180, false, 3}, {-90, false, 8}, {0, true, 2},
               {90, true, 5}, {180, true, 4}, {-90, true, 7},  {30, false, 0},  {45, true, 0}};
  for (const Case& c : cases) {
    int32_t matrix[9];
    av_display_rotation_set(matrix, c.degrees);
    av_display_matrix_flip(matrix, c.mirror, 0);
    EXPECT_EQ(undulor_render::OrientationOfDisplayMatrix(matrix), c.orientation)
        << c.degrees << (c.mirror ? " mirrored" : "");
  }
}

struct AlphaCase {
  const char* description;
  const char* name;
  std::vector<std::string> encode;
  undulor_render::FootageKind kind;
};

class AlphaKept : public testing::TestWithParam<AlphaCase> {};

// Blue (no red, which GIF's alpha was once taken from), transparent on the left half
// and opaque on the right: the alpha the file holds, read from its own channels.
TEST_P(AlphaKept, TheFilesAlphaIsRead) {
  const AlphaCase& c = GetParam();
  ScratchDir dir;
  RunFfmpeg(Join({"-f", "lavfi", "-i",
                  "color=blue:s=64x32:r=10,trim=end_frame=3,format=rgba,geq=r=0:g=0:b=255:a='if(lt("
                  "X,32),0,255)'"},
                 Join(c.encode, {dir / c.name})));
  const auto footage = undulor_render::OpenFootage(dir / c.name);
  EXPECT_EQ(footage->info().kind, c.kind);
  EXPECT_TRUE(footage->info().has_alpha);
  const OIIO::ImageBuf frame = footage->ReadFrame(0).rgba;
  for (int y : {4, 16, 28}) {
    EXPECT_LE(Channel(frame, 8, y, 3), 0.05f) << y;
    EXPECT_GE(Channel(frame, 56, y, 3), 0.95f) << y;
    EXPECT_LE(Channel(frame, 56, y, 0), 0.1f) << y;
    EXPECT_GE(Channel(frame, 56, y, 2), 0.9f) << y;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, AlphaKept,
    testing::Values(AlphaCase{"VP9 WebM with alpha",
                              "alpha.webm",
                              {"-c:v", "libvpx-vp9", "-pix_fmt", "yuva420p", "-auto-alt-ref", "0",
                               "-b:v", "1M"},
                              undulor_render::FootageKind::kVideo},
                    AlphaCase{
                        "GIF with a transparent colour",
                        "alpha.gif",
                        {"-frames:v", "1", "-vf",
                         "split[a][b];[a]palettegen=reserve_transparent=1[p];[b][p]paletteuse"},
                        undulor_render::FootageKind::kStill}),
    [](const auto& p) { return TestName(p.param.description); });

struct FieldsCase {
  const char* description;
  std::vector<std::string> source;  // how the source is coded
  const char* output;
  // FFmpeg's view of the output: its stream's tag, its pictures'; null where FFmpeg's
  // reader does not tell (its H.264 parser tags every interlaced stream "tt"; FFV1 codes
  // whole pictures).
  const char* tagged;
  const char* decoded;
};

class FieldsKept : public testing::TestWithParam<FieldsCase> {};

TEST_P(FieldsKept, AnInterlacedSourcesFieldOrderIsKeptOnTheVideo) {
  const FieldsCase& c = GetParam();
  ScratchDir dir;
  RunFfmpeg(Join(Join(NumberedPictures(6, "25"), c.source), {dir / "in.mov"}));
  const ToolRun run = RunTool({dir / "in.mov", "-q", "-o", dir / c.output});
  ASSERT_EQ(run.status, 0) << run.err;
  const footage_test::FieldOrders orders = footage_test::FieldOrderOf(dir / c.output);
  if (c.tagged) {
    EXPECT_EQ(orders.tagged, c.tagged);
  }
  if (c.decoded) {
    EXPECT_EQ(orders.decoded, c.decoded);
  }
}

const std::vector<std::string> kTopFirst = {"-vf",    "setfield=tff", "-c:v", "mpeg2video",
                                            "-flags", "+ildct+ilme",  "-top", "1"};
const std::vector<std::string> kBottomFirst = {"-vf",    "setfield=bff", "-c:v", "mpeg2video",
                                               "-flags", "+ildct+ilme",  "-top", "0"};
const std::vector<std::string> kProgressive = {"-c:v", "mpeg2video"};

INSTANTIATE_TEST_SUITE_P(
    Outputs, FieldsKept,
    testing::Values(
        FieldsCase{"top first to ProRes", kTopFirst, "out.mov", "tt", "tt"},
        FieldsCase{"top first to FFV1", kTopFirst, "out.mkv", "tt", nullptr},
        FieldsCase{"top first to H.264", kTopFirst, "out.mp4", nullptr, "tt"},
        FieldsCase{"bottom first to ProRes", kBottomFirst, "out.mov", "bb", "bb"},
        FieldsCase{"bottom first to FFV1", kBottomFirst, "out.mkv", "bb", nullptr},
        FieldsCase{"bottom first to H.264", kBottomFirst, "out.mp4", nullptr, "bb"},
        FieldsCase{"progressive to ProRes", kProgressive, "out.mov", "progressive", "progressive"},
        FieldsCase{"progressive to FFV1", kProgressive, "out.mkv", "progressive", nullptr}),
    [](const auto& p) { return TestName(p.param.description); });

// The source's timecode names the first frame rendered: 5 frames in, 5 frames on.
TEST(VideoTimecode, TheSourcesTimecodeIsCarriedFromTheFirstFrameRendered) {
  struct Case {
    const char* source;
    const char* rate;
    const char* timecode;
    const char* output;
    std::vector<std::string> frames;
    const char* expected;  // empty: none
  } cases[] = {
      {"in.mov", "25", "01:00:00:10", "out.mov", {"--frames", "5-9"}, "01:00:00:15"},
      {"in.mov", "25", "01:00:00:10", "out.mkv", {"--frames", "5-9"}, "01:00:00:15"},
      {"in.mov", "25", "01:00:00:10", "out.mp4", {"--frames", "5-9"}, "01:00:00:15"},
      {"in.mkv", "25", "10:00:00:00", "out.mov", {}, "10:00:00:00"},
      {"in.mov", "30000/1001", "00:59:59;28", "out.mov", {"--frames", "2-4"}, "01:00:00;00"},
      // Frames that skip have no one timecode.
      {"in.mov", "25", "01:00:00:10", "out.mov", {"--frames", "0-9x2"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " " + c.timecode + " to " + c.output);
    ScratchDir dir;
    RunFfmpeg(Join(NumberedPictures(10, c.rate),
                   {"-c:v", "mpeg2video", "-timecode", c.timecode, dir / c.source}));
    const ToolRun run = RunTool(Join({dir / c.source, "-q", "-o", dir / c.output}, c.frames));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(footage_test::TimecodeTagOf(dir / c.output), c.expected);
  }
}

struct RateCase {
  const char* description;
  const char* source;
  std::vector<std::string> options;
  long long frames;
  double rate;
  int every;  // the source's pictures a frame apart, in halves: 4 for every other one
};

class SoundInStep : public testing::TestWithParam<RateCase> {};

// A clip of 30 pictures and 1 s of sound, rendered at another rate (or from a transport
// stream, whose clock starts late): the frames still cover the second, each the picture
// of its time, and the sound lasts as long.
TEST_P(SoundInStep, TheFramesAndTheSoundCoverTheSameTime) {
  const RateCase& c = GetParam();
  ScratchDir dir;
  RunFfmpeg(
      Join(Join(NumberedPictures(30, "30"), {"-f", "lavfi", "-i", "sine=frequency=440:duration=1"}),
           {"-c:v", "libx264", "-c:a", "aac", "-shortest", dir / c.source}));
  const ToolRun run =
      RunTool(Join({dir / c.source, "--amplitude", "0", "-o", dir / "out.mov"}, c.options));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("copied from"), std::string::npos) << run.out;
  const footage_test::VideoProbe probe = ProbeVideo(dir / "out.mov");
  EXPECT_EQ(probe.frames, c.frames);
  EXPECT_DOUBLE_EQ(probe.frame_rate, c.rate);
  EXPECT_EQ(probe.audio_codec, "aac");
  EXPECT_NEAR(probe.audio_seconds, double(c.frames) / c.rate, 0.05);
  undulor_render::VideoReader out(dir / "out.mov");
  for (long long f = 0; f < c.frames; ++f) {
    EXPECT_EQ(PictureNumber(out.ReadFrame(f).rgba), f * c.every / 2) << "frame " << f;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rates, SoundInStep,
    testing::Values(RateCase{"at its own rate", "in.mp4", {}, 30, 30, 2},
                    RateCase{"at half its rate", "in.mp4", {"--fps", "15"}, 15, 15, 4},
                    RateCase{"at twice its rate", "in.mp4", {"--fps", "60"}, 60, 60, 1},
                    RateCase{"from MPEG-TS", "in.ts", {}, 30, 30, 2}),
    [](const auto& p) { return TestName(p.param.description); });

// The frames of a variable-rate clip run to its end, and may be asked for there.
TEST(VariableRate, TheLastFramesRenderAndShowTheLastPictures) {
  ScratchDir dir;
  // Twenty pictures at 15 a second, then twenty at 30: 2 s, 60 frames at 30.
  RunFfmpeg(Join(NumberedPictures(40, "30", ",setpts='if(lt(N,20),2*N,N+20)'"),
                 {"-c:v", "libx264", "-fps_mode", "vfr", dir / "in.mkv"}));
  const ToolRun run = RunTool(
      {dir / "in.mkv", "--frames", "55-59", "--amplitude", "0", "-q", "-o", dir / "f_##.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  for (int f = 55; f < 60; ++f) {
    OIIO::ImageBuf frame(dir / ("f_" + std::to_string(f) + ".png"));
    frame.read(0, 0, true, OIIO::TypeDesc::FLOAT);
    EXPECT_EQ(PictureNumber(frame), f - 20) << "frame " << f;
  }
  const ToolRun past = RunTool({dir / "in.mkv", "--frames", "60", "-q", "-o", dir / "f.png"});
  EXPECT_EQ(past.status, 2);
  EXPECT_NE(past.err.find("holds frames 0-59"), std::string::npos) << past.err;
}

// Files whose names FFmpeg would take for a protocol's URL ("take:1.mkv", "file:...",
// "pipe:0..."), given in their folder as a user types them: each is read as the file of
// that name, not refused, nor another file, nor a pipe.
struct UrlLikeCase {
  const char* name;
  std::vector<std::string> args;  // run in the folder of the files
  int frames;                     // the frames written as f_#.png
};

void PrintTo(const UrlLikeCase& c, std::ostream* os) { *os << c.name; }

class UrlLikeName : public testing::TestWithParam<UrlLikeCase> {};

TEST_P(UrlLikeName, IsTheFileOfThatName) {
  const UrlLikeCase& c = GetParam();
  ScratchDir dir;
  for (const char* name : {"take:1.mkv", "file:clip.mkv", "pipe:0.mkv"}) {
    RunFfmpeg(Join(NumberedPictures(3, "30"), {"-c:v", "ffv1", dir / name}));
  }
  // What "file:clip.mkv" would read as a URL: another clip, longer.
  RunFfmpeg(Join(NumberedPictures(5, "30"), {"-c:v", "ffv1", dir / "clip.mkv"}));
  undulor_render::WriteSound(dir / "s:1.wav", std::vector<float>(4800, 0.25f), 1, 48000);

  const ToolRun run =
      RunTool(Join(c.args, {"--amplitude", "0", "-q", "-o", "f_#.png"}), dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  for (int f = 0; f <= c.frames; ++f) {
    EXPECT_EQ(std::filesystem::exists(dir / ("f_" + std::to_string(f) + ".png")), f < c.frames)
        << "frame " << f;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, UrlLikeName,
    testing::Values(
        UrlLikeCase{"a scheme and a colon", {"take:1.mkv"}, 3},
        UrlLikeCase{"the file protocol's prefix", {"file:clip.mkv"}, 3},
        UrlLikeCase{"the pipe protocol's name", {"pipe:0.mkv"}, 3},
        UrlLikeCase{"a sound", {"--demo=16x16", "--frames", "0-1", "--pulse-audio", "s:1.wav"}, 2}),
    [](const auto& p) { return TestName(p.param.name); });

// A Matroska file cut short: what it holds renders, and a warning says how much that is.
TEST(VideoCutShort, TheRenderSaysHowManyFramesTheFileHeld) {
  ScratchDir dir;
  RunFfmpeg(Join(NumberedPictures(100, "30"), {"-c:v", "ffv1", dir / "whole.mkv"}));
  const std::string bytes = render_tool_test::ReadFile(dir / "whole.mkv");
  render_tool_test::WriteFile(dir / "cut.mkv", bytes.substr(0, bytes.size() * 6 / 10));
  const auto cut = undulor_render::OpenFootage(dir / "cut.mkv");
  const long long held = cut->info().frame_count;
  EXPECT_GT(held, 40);
  EXPECT_LT(held, 70);
  EXPECT_EQ(PictureNumber(cut->ReadFrame(held - 1).rgba), held - 1);
  const ToolRun run = RunTool({dir / "cut.mkv", "--amplitude", "0", "-o", dir / "f_###.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(
      run.err, "undulor-render: warning: input " + dir / "cut.mkv" + " is cut short: it holds " +
                   std::to_string(held) + " frames (" +
                   [&] {
                     char text[16];
                     std::snprintf(text, sizeof text, "%.2f", double(held) / 30);
                     return std::string(text);
                   }() +
                   " s) of the 3.33 s its header states\n");
  EXPECT_NE(run.out.find(std::to_string(held) + " frames"), std::string::npos) << run.out;
  // The whole file says nothing.
  EXPECT_TRUE(undulor_render::OpenFootage(dir / "whole.mkv")->info().warnings.empty());
}

// A transport stream that starts in the middle of a group of pictures, as a capture or a
// split recording does: the decoder's complaints about what came before the first whole
// picture (pictures it references are gone) are no fault of the clip, and it renders.
TEST(VideoStartingMidGop, Renders) {
  ScratchDir dir;
  RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=6", "-c:v", "libx264", "-g", "50",
             "-bf", "2", "-f", "mpegts", dir / "whole.ts"});
  const std::string bytes = render_tool_test::ReadFile(dir / "whole.ts");
  render_tool_test::WriteFile(dir / "cut.ts", bytes.substr(300 * 188));  // whole packets
  const long long frames = undulor_render::OpenFootage(dir / "cut.ts")->info().frame_count;
  ASSERT_GT(frames, 50);
  const ToolRun run = RunTool({dir / "cut.ts", "--amplitude", "0", "-q", "-o", dir / "f_###.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  char last[32];
  std::snprintf(last, sizeof last, "f_%03lld.png", frames - 1);
  EXPECT_TRUE(std::filesystem::exists(dir / last)) << last;
}

// A stream FFmpeg has no decoder for is named by the tag its container gives it: an AVI
// whose MPEG-4 stream's FourCC is changed to one no codec has.
TEST(VideoNoDecoder, TheCodecIsNamedByItsFourCC) {
  ScratchDir dir;
  RunFfmpeg(Join(NumberedPictures(3, "25"), {"-c:v", "mpeg4", dir / "known.avi"}));
  std::string bytes = render_tool_test::ReadFile(dir / "known.avi");
  for (size_t at = bytes.find("FMP4"); at != std::string::npos && at < 4096;
       at = bytes.find("FMP4", at)) {
    bytes.replace(at, 4, "QZX9");
  }
  render_tool_test::WriteFile(dir / "odd.avi", bytes);
  const ToolRun run = RunTool({dir / "odd.avi", "-o", dir / "out.png"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "undulor-render: cannot read input " + dir / "odd.avi" +
                ": no decoder for its video stream of FourCC QZX9, a codec FFmpeg does not "
                "know\n");
}

}  // namespace

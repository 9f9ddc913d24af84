// ffmpeg, melt and gst-launch-1.0 render a short lossless clip through the filter, and
// every frame is the renderer's frame at the same settings. Also what they do with bad
// input: the frame passed through, one line on stderr.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host_programs.h"

namespace frei0r_test {
namespace {

using render_tool_test::ReadFile;
using render_tool_test::RunTool;
using render_tool_test::ScratchDir;
using render_tool_test::ToolRun;

constexpr int kW = 1280, kH = 720, kFrames = 10;  // 25 fps: 0.4 s
constexpr const char kKeys[] = "0:0,0.08:100,0.16:0h,0.24:-60,0.32:0h";

// The effect's settings in its own units, said to each host in its own way.
struct Look {
  std::string keys = kKeys;
  double center_x = 0.3, center_y = 0.6;  // fractions of the frame
  double span = 0.4;                      // seconds
  double amplitude = 120;                 // percent
  bool bump = false;
  bool draft = false;
};

std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

std::string Describe(const ToolRun& run) {
  return "exit " + std::to_string(run.status) + "\n" + run.err;
}

// Frame by frame, the first difference.
testing::AssertionResult SameFrames(const std::string& expected, const std::string& got, int w,
                                    int h) {
  const size_t frame = size_t(w) * size_t(h) * 4;
  if (expected.empty() || expected.size() % frame) {
    return testing::AssertionFailure() << "the reference holds " << expected.size() << " bytes";
  }
  if (got.size() != expected.size()) {
    return testing::AssertionFailure()
           << got.size() / frame << " frames, expected " << expected.size() / frame;
  }
  for (size_t i = 0; i < expected.size(); ++i) {
    if (expected[i] == got[i]) continue;
    const size_t pixel = (i % frame) / 4;
    return testing::AssertionFailure()
           << "frame " << i / frame << " differs first at pixel " << pixel % size_t(w) << ", "
           << pixel / size_t(w) << " channel " << i % 4 << ": " << int((unsigned char)got[i])
           << ", expected " << int((unsigned char)expected[i]);
  }
  return testing::AssertionSuccess();
}

class HostRun {
 public:
  HostRun() : env_(HostEnvironment(dir_.path())) {}

  std::string Path(const std::string& name) const { return dir_ / name; }
  const std::vector<std::string>& env() const { return env_; }

  // FFV1 with alpha: a moving test card, its coverage a ramp from 15 % to opaque.
  std::string MakeClip(const std::string& name, int w, int h, int frames = kFrames) {
    const std::string path = Path(name);
    const std::string source = "testsrc2=size=" + std::to_string(w) + "x" + std::to_string(h) +
                               ":rate=25,format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':" +
                               "a='clip(40+215*(X+2*Y)/(W+2*H),0,255)'";
    Expect({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", source, "-frames:v",
            std::to_string(frames), "-c:v", "ffv1", "-pix_fmt", "bgra", path});
    return path;
  }

  // A video's frames as raw RGBA, as FFmpeg decodes them.
  std::string Raw(const std::string& video, const std::string& name) {
    const std::string path = Path(name);
    Expect(
        {"ffmpeg", "-v", "error", "-y", "-i", video, "-f", "rawvideo", "-pix_fmt", "rgba", path});
    return path;
  }

  // undulor-render's frames of `clip` at the look's settings, as raw RGBA, in the
  // clip's own colour space (a frei0r host hands the filter its pixels unconverted).
  std::string Reference(const std::string& clip, const Look& look, int w = kW, int h = kH,
                        const std::vector<std::string>& extra = {}) {
    const std::string video = Path("reference.mkv");
    std::vector<std::string> args = {clip,
                                     "--fps",
                                     "25",
                                     "--time-scale",
                                     "1000",
                                     "--pulse",
                                     look.keys,
                                     "--center",
                                     Num(look.center_x * w) + "," + Num(look.center_y * h),
                                     "--span",
                                     Num(look.span),
                                     "--amplitude",
                                     Num(look.amplitude),
                                     "-q",
                                     "--codec",
                                     "ffv1",
                                     "--colorspace",
                                     "input",
                                     "-o",
                                     video};
    if (look.bump) args.push_back("--bump");
    if (look.draft) args.insert(args.end(), {"--quality", "draft"});
    args.insert(args.end(), extra.begin(), extra.end());
    const ToolRun run = RunTool(args);
    EXPECT_EQ(run.status, 0) << run.err;
    return ReadFile(Raw(video, "reference.rgba"));
  }

  ToolRun Run(const std::vector<std::string>& argv) { return RunProgram(argv, env_); }

  // Runs and expects success.
  ToolRun Expect(const std::vector<std::string>& argv) {
    const ToolRun run = Run(argv);
    EXPECT_EQ(run.status, 0) << argv[0] << ": " << Describe(run);
    return run;
  }

 private:
  ScratchDir dir_;
  std::vector<std::string> env_;
};

// ffmpeg gives the parameters by position; ':' is quoted for the option parser, and the
// whole list in '' for the filter graph's ','.
std::string FfmpegFilter(const Look& look) {
  std::string keys;
  for (char c : look.keys) keys += c == ':' ? std::string("\\:") : std::string(1, c);
  return "frei0r=undulor:'" + keys + "|y|" + Num(look.center_x) + "|" + Num(look.center_y) + "|" +
         Num(look.span / 10) + "|" + Num(look.amplitude / 500) + "|" + (look.bump ? "y" : "n") +
         "|" + (look.draft ? "y" : "n") + "'";
}

std::string Ffmpeg(HostRun& run, const std::string& clip, const std::string& filter,
                   ToolRun* result = nullptr) {
  const std::string out = run.Path("ffmpeg.rgba");
  const ToolRun r = run.Expect({"ffmpeg", "-v", "error", "-y", "-i", clip, "-vf", filter, "-f",
                                "rawvideo", "-pix_fmt", "rgba", out});
  if (result) *result = r;
  return ReadFile(out);
}

std::vector<std::string> MeltProperties(const Look& look) {
  return {"pulse_keys=" + look.keys,
          "center_x=" + Num(look.center_x),
          "center_y=" + Num(look.center_y),
          "span=" + Num(look.span / 10),
          "amplitude=" + Num(look.amplitude / 500),
          std::string("bump=") + (look.bump ? "1" : "0"),
          std::string("draft=") + (look.draft ? "1" : "0")};
}

// melt with `real_time`: -1 renders on one thread and drops no frame, -4 on four, an
// instance each, as Kdenlive's and Shotcut's parallel export.
std::string Melt(HostRun& run, const std::string& clip, const std::vector<std::string>& properties,
                 int real_time, ToolRun* result = nullptr) {
  const std::string out = run.Path("melt.rgba");
  std::vector<std::string> argv = {"melt", "-silent", clip, "-filter", "frei0r.undulor"};
  argv.insert(argv.end(), properties.begin(), properties.end());
  argv.insert(argv.end(), {"-consumer", "avformat:" + out, "f=rawvideo", "vcodec=rawvideo",
                           "pix_fmt=rgba", "an=1", "real_time=" + std::to_string(real_time)});
  const ToolRun r = run.Expect(argv);
  if (result) *result = r;
  return ReadFile(out);
}

std::string Gst(HostRun& run, const std::string& raw, const Look& look) {
  const std::string out = run.Path("gst.rgba");
  run.Expect({"gst-launch-1.0",
              "-q",
              "filesrc",
              "location=" + raw,
              "!",
              "rawvideoparse",
              "width=" + std::to_string(kW),
              "height=" + std::to_string(kH),
              "format=rgba",
              "framerate=25/1",
              "!",
              "frei0r-filter-undulor",
              "pulse-keys=" + look.keys,
              "center-x=" + Num(look.center_x),
              "center-y=" + Num(look.center_y),
              "span=" + Num(look.span / 10),
              "amplitude=" + Num(look.amplitude / 500),
              std::string("bump=") + (look.bump ? "true" : "false"),
              std::string("draft=") + (look.draft ? "true" : "false"),
              "!",
              "filesink",
              "location=" + out});
  return ReadFile(out);
}

enum class Host { kFfmpeg, kMeltOne, kMeltFour, kGst };

struct HostCase {
  const char* name;
  Host host;
  Look look;
};

Look Draft() {
  Look l;
  l.draft = true;
  return l;
}
Look Bump() {
  Look l;
  l.bump = true;
  return l;
}

void PrintTo(const HostCase& c, std::ostream* os) { *os << c.name; }

class Frei0rHostsRender : public testing::TestWithParam<HostCase> {};

TEST_P(Frei0rHostsRender, EveryFrameAsTheRenderers) {
  const HostCase& c = GetParam();
  HostRun run;
  const std::string clip = run.MakeClip("clip.mkv", kW, kH);
  const std::string expected = run.Reference(clip, c.look);
  std::string got;
  switch (c.host) {
    case Host::kFfmpeg:
      got = Ffmpeg(run, clip, FfmpegFilter(c.look));
      break;
    case Host::kMeltOne:
      got = Melt(run, clip, MeltProperties(c.look), -1);
      break;
    case Host::kMeltFour:
      got = Melt(run, clip, MeltProperties(c.look), -4);
      break;
    case Host::kGst:
      got = Gst(run, run.Raw(clip, "clip.rgba"), c.look);
      break;
  }
  EXPECT_TRUE(SameFrames(expected, got, kW, kH));
  EXPECT_FALSE(SameFrames(ReadFile(run.Raw(clip, "input.rgba")), expected, kW, kH))
      << "the effect left the clip alone";
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, Frei0rHostsRender,
    testing::Values(HostCase{"ffmpeg_best", Host::kFfmpeg, Look()},
                    HostCase{"ffmpeg_draft", Host::kFfmpeg, Draft()},
                    HostCase{"ffmpeg_bump_map", Host::kFfmpeg, Bump()},
                    HostCase{"melt_real_time_minus_1", Host::kMeltOne, Look()},
                    HostCase{"melt_real_time_minus_1_bump_map", Host::kMeltOne, Bump()},
                    HostCase{"melt_real_time_minus_4", Host::kMeltFour, Look()},
                    HostCase{"melt_real_time_minus_4_draft", Host::kMeltFour, Draft()},
                    HostCase{"gst_launch_raw_rgba", Host::kGst, Look()}),
    [](const testing::TestParamInfo<HostCase>& param) { return std::string(param.param.name); });

// Without keys, melt on one render thread sets the animated pulse every frame and the
// filter records it: the renderer's frames with the same values as held keys.
TEST(Frei0rHosts, MeltOnOneRenderThreadRecordsTheAnimatedPulse) {
  HostRun run;
  const std::string clip = run.MakeClip("clip.mkv", kW, kH);
  Look look;
  look.keys = "0:0h,0.12:100h,0.24:-60h,0.32:0h";
  const std::string expected = run.Reference(clip, look);
  // MLT's discrete keyframes by frame, in frei0r's units: level = 200 x value - 100.
  std::vector<std::string> properties = MeltProperties(look);
  properties.erase(properties.begin());  // no pulse_keys
  properties.push_back("pulse=0|=0.5;3|=1;6|=0.2;8|=0.5");
  EXPECT_TRUE(SameFrames(expected, Melt(run, clip, properties, -1), kW, kH));
}

// Bad input in a real host: the host goes on, the frames come through unchanged, and one
// line says why.
TEST(Frei0rHosts, FfmpegPassesFramesWithMalformedKeysThroughWithOneLine) {
  HostRun run;
  const std::string clip = run.MakeClip("clip.mkv", 64, 48);
  Look look;
  look.keys = "0:0,0.2";
  ToolRun result;
  const std::string got = Ffmpeg(run, clip, FfmpegFilter(look), &result);
  EXPECT_TRUE(SameFrames(ReadFile(run.Raw(clip, "input.rgba")), got, 64, 48));
  EXPECT_EQ(CountLines(result.err, "undulor: "), 1) << result.err;
  EXPECT_EQ(CountLines(result.err, "pulse_keys \"0:0,0.2\": key 2 \"0.2\": no ':'"), 1)
      << result.err;
}

// A 7 x 5 frame from raw RGBA, whose rows GStreamer packs as frei0r has them.
TEST(Frei0rHosts, GstPassesA7x5FrameThroughWithOneLine) {
  HostRun run;
  const std::string raw = run.Raw(run.MakeClip("clip.mkv", 7, 5, 3), "clip.rgba");
  const std::string out = run.Path("gst.rgba");
  const ToolRun result = run.Expect(
      {"gst-launch-1.0", "-q", "filesrc", "location=" + raw, "!", "rawvideoparse", "width=7",
       "height=5", "format=rgba", "framerate=25/1", "!", "frei0r-filter-undulor",
       "pulse-keys=" + std::string(kKeys), "!", "filesink", "location=" + out});
  EXPECT_TRUE(SameFrames(ReadFile(raw), ReadFile(out), 7, 5));
  EXPECT_EQ(CountLines(result.err, "undulor: "), 1) << result.err;
  EXPECT_EQ(CountLines(result.err, "7 x 5 frames: frei0r's frames are at least 8 pixels"), 1)
      << result.err;
}

// ffmpeg copies a frame whose rows are not as long as its own buffers' (1288 pixels wide
// here) to padded rows, which it hands with no time and reads back with the padding:
// the filter passes on what it was given and says why in a line. Padding the width to a
// multiple of 64 first, as the README says, renders.
TEST(Frei0rHosts, FfmpegsImpossibleTimeIsReportedAndPaddingRenders) {
  HostRun run;
  const std::string clip = run.MakeClip("clip.mkv", 1288, 72, 4);
  const std::string input = ReadFile(run.Raw(clip, "input.rgba"));
  ToolRun result;
  Ffmpeg(run, clip, FfmpegFilter(Look()), &result);
  EXPECT_EQ(CountLines(result.err, "undulor: "), 1) << result.err;
  EXPECT_EQ(CountLines(result.err, "is not finite or lies beyond"), 1) << result.err;

  const std::string padded =
      Ffmpeg(run, clip, "pad=1344:72," + FfmpegFilter(Look()) + ",crop=1288:72:0:0", &result);
  EXPECT_EQ(CountLines(result.err, "undulor: "), 0) << result.err;
  EXPECT_EQ(padded.size(), input.size());
  EXPECT_FALSE(SameFrames(input, padded, 1288, 72)) << "the padded frames were not rendered";
}

// GStreamer destroys its instance when the frame size changes mid-stream and makes one
// for the new size: each part renders as the renderer renders it at its own size.
TEST(Frei0rHosts, GstDestroysItsInstanceMidStreamAndGoesOn) {
  HostRun run;
  const int w2 = 640, h2 = 360, half = 5;
  std::filesystem::create_directories(run.Path("a"));
  std::filesystem::create_directories(run.Path("b"));
  std::filesystem::create_directories(run.Path("all"));
  // Frames 0-4 at 1280 x 720, 5-9 at 640 x 360, as PNG files.
  const std::string a = run.MakeClip("a.mkv", kW, kH, half);
  const std::string b = run.MakeClip("b.mkv", w2, h2, half);
  run.Expect({"ffmpeg", "-v", "error", "-i", a, "-start_number", "0", run.Path("a/f%04d.png")});
  run.Expect({"ffmpeg", "-v", "error", "-i", b, "-start_number", std::to_string(half),
              run.Path("b/f%04d.png")});
  for (int f = 0; f < 2 * half; ++f) {
    char name[16];
    std::snprintf(name, sizeof name, "f%04d.png", f);
    std::filesystem::copy_file(run.Path(std::string(f < half ? "a/" : "b/") + name),
                               run.Path(std::string("all/") + name));
  }
  const std::string expected =
      run.Reference(run.Path("a/f####.png"), Look(), kW, kH) +
      run.Reference(run.Path("b/f####.png"), Look(), w2, h2, {"--start", "0"});

  const std::string out = run.Path("gst.rgba");
  const Look look;
  const ToolRun result = run.Expect(
      {"gst-launch-1.0", "-q", "multifilesrc", "location=" + run.Path("all/f%04d.png"), "index=0",
       "stop-index=" + std::to_string(2 * half - 1), "caps=image/png,framerate=25/1", "!", "pngdec",
       "!", "frei0r-filter-undulor", "pulse-keys=" + look.keys, "center-x=" + Num(look.center_x),
       "center-y=" + Num(look.center_y), "span=" + Num(look.span / 10),
       "amplitude=" + Num(look.amplitude / 500), "!", "filesink", "location=" + out});
  EXPECT_EQ(CountLines(result.err, "undulor: "), 0) << result.err;
  const std::string got = ReadFile(out);
  const size_t first = size_t(kW) * kH * 4 * half;
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_TRUE(SameFrames(expected.substr(0, first), got.substr(0, first), kW, kH));
  EXPECT_TRUE(SameFrames(expected.substr(first), got.substr(first), w2, h2));
}

}  // namespace
}  // namespace frei0r_test

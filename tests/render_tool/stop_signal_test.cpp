// Ctrl-C, SIGTERM and SIGHUP sent to a real render while it works: the frames written
// stay whole, nothing half-written is left, the trace so far is kept, one line says
// where it stopped, and the program ends by the signal as a shell expects.
#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "media_fixtures.h"
#include "run_tool.h"
#include "tools/undulor_render/output/sound_writer.h"
#include "tools/undulor_render/plan/frame_list.h"

namespace {

using render_tool_test::Output;
using render_tool_test::ReadFile;
using render_tool_test::RunningTool;
using render_tool_test::ScratchDir;
using render_tool_test::TestName;
using render_tool_test::ToolRun;

struct Case {
  const char* name;
  int signal;
  int status;  // what a shell reports
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class StopSignal : public testing::TestWithParam<Case> {};

// Frames under their final names in `dir`: each renamed there once whole.
int WholeFrames(const ScratchDir& dir) {
  int n = 0;
  for (const std::string& name : dir.List()) {
    n += name.rfind("f_", 0) == 0 && name.size() == 11 && name.compare(7, 4, ".png") == 0;
  }
  return n;
}

TEST_P(StopSignal, KeepsTheFramesWrittenAndTheTraceRemovesTheRestAndSaysWhere) {
  const Case& c = GetParam();
  ScratchDir dir;
  RunningTool tool({"--demo=160x120", "--frames", "0-99999", "-q", "-o", dir / "f_#####.png",
                    "--trace", dir / "trace.jsonl", "--contact-sheet", dir / "sheet.png"});
  // Sent once four frames are written, while the next are on their way. Frames are
  // written on several threads, so frame 3 may be whole before frame 0 is: the frames
  // are counted, not looked for by number.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (WholeFrames(dir) < 4) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no frames written";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(kill(tool.pid(), c.signal), 0);
  const ToolRun run = tool.Wait();

  EXPECT_EQ(tool.signal(), c.signal) << run.err;
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  const std::string stopped = std::string("undulor-render: stopped by ") + c.name + " at frame ";
  EXPECT_EQ(run.err.rfind(stopped, 0), 0u) << run.err;
  EXPECT_NE(run.err.find("the trace so far is in " + dir / "trace.jsonl"), std::string::npos)
      << run.err;

  // The frames the line names as written, each there and whole; no temporary file, no
  // contact sheet. Frames are written on several threads, so a later one may be written
  // before an earlier one is.
  std::vector<std::string> names = dir.List();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.back(), "trace.jsonl");
  names.pop_back();
  ASSERT_GE(names.size(), 4u);
  const std::string said = " frames written: ";
  const size_t at = run.err.find(said);
  ASSERT_NE(at, std::string::npos) << run.err;
  undulor_render::FrameList written;
  std::string error;
  ASSERT_TRUE(undulor_render::ParseFrameList(
      run.err.substr(at + said.size(), run.err.find(';', at) - at - said.size()),
      undulor_render::kMaxFrameNumber, written, error))
      << run.err << error;
  std::vector<std::string> expected;
  for (long long f : written.frames()) {
    char name[32];
    std::snprintf(name, sizeof name, "f_%05lld.png", f);
    expected.push_back(name);
  }
  EXPECT_EQ(names, expected) << "left behind, or not said";
  for (const std::string& name : names) {
    auto in = OIIO::ImageInput::open(dir / name);
    ASSERT_TRUE(in) << name << ": " << OIIO::geterror();
    std::vector<unsigned char> pixels(160 * 120 * 4);
    EXPECT_TRUE(in->read_image(0, 0, 0, in->spec().nchannels, OIIO::TypeDesc::UINT8,
                               pixels.data()) &&
                !in->has_error())
        << name << ": " << in->geterror();
  }
  // Every frame before the one being rendered is written or on its way: only the last
  // few may be missing.
  EXPECT_GE(written.largest(), 3);

  // The trace holds whole lines, each a call, up to the last frame written at least.
  std::istringstream trace(ReadFile(dir / "trace.jsonl"));
  size_t lines = 0, iterations = 0;
  for (std::string line; std::getline(trace, line); ++lines) {
    ASSERT_EQ(line.rfind("{\"call\":\"", 0), 0u) << line;
    ASSERT_EQ(line.back(), '}') << line;
    if (line.rfind("{\"call\":\"iterate", 0) == 0) ++iterations;  // a pixel or a row a call
  }
  EXPECT_GT(lines, 0u);
  EXPECT_GE(iterations, names.size()) << "a frame written without its trace";
}

// A video stopped on a user's terminal is closed with the frames written so far: it ends
// by the signal, the progress bar is cleared and not drawn again, and its last line names
// the video's last whole frame and how many of the frames asked for it holds. The video
// holds those frames, each one decoding, and the sound up to its last one.
struct VideoCase {
  const char* name;
  const char* output;
  bool sound;  // with the sound the pulse follows copied in
  int signal;
};

void PrintTo(const VideoCase& c, std::ostream* os) { *os << c.name; }

class StopSignalVideo : public testing::TestWithParam<VideoCase> {};

// `text` at the start of `rest`, taken off it.
bool Take(std::string& rest, const std::string& text) {
  if (rest.rfind(text, 0) != 0) return false;
  rest.erase(0, text.size());
  return true;
}

// A whole number at the start of `rest`, taken off it.
bool TakeNumber(std::string& rest, long long& number) {
  size_t digits = 0;
  while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits]))) ++digits;
  if (digits == 0) return false;
  number = std::stoll(rest.substr(0, digits));
  rest.erase(0, digits);
  return true;
}

// The frames the progress bar last said were done, 0 before it said any.
long long FramesDone(const std::string& terminal) {
  const size_t at = terminal.rfind("/100000 frames");
  if (at == std::string::npos) return 0;
  const size_t from = terminal.rfind(' ', at);
  return std::atoll(terminal.c_str() + from + 1);
}

TEST_P(StopSignalVideo, ClosesTheVideoWithTheFramesSoFarAndNamesItsLastWholeFrame) {
  const VideoCase& c = GetParam();
  ScratchDir dir, sound_dir;
  std::vector<std::string> args = {"--demo=160x120", "--frames", "0-99999", "-o", dir / c.output};
  constexpr double kSoundSeconds = 60;
  if (c.sound) {
    undulor_render::WriteSound(
        sound_dir / "s.wav",
        footage_test::ToneBursts(kSoundSeconds, 48000, 440, 0.5f, {{0, kSoundSeconds}}), 1, 48000);
    args.insert(args.end(), {"--pulse-audio", sound_dir / "s.wav"});
  }
  RunningTool tool(args, "", Output::kTerminal);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (FramesDone(tool.TerminalSoFar()) < 20) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no frames rendered";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(kill(tool.pid(), c.signal), 0);
  const ToolRun run = tool.Wait();
  EXPECT_EQ(tool.signal(), c.signal) << run.terminal;
  EXPECT_EQ(run.status, 128 + c.signal);

  // The bar's line cleared, then the stop's line, last.
  const size_t cleared = run.terminal.rfind("\r\033[K");
  ASSERT_NE(cleared, std::string::npos) << run.terminal;
  const std::string line = run.terminal.substr(cleared + 4);
  const std::string name = c.signal == SIGINT    ? "SIGINT"
                           : c.signal == SIGTERM ? "SIGTERM"
                                                 : "SIGHUP";
  // "undulor-render: stopped by SIGINT at frame A; DIR/v.mkv closed with K of 100000
  // frames, its last whole frame L"
  long long at = -1, frames = -1, last = -1;
  std::string rest = line;
  ASSERT_TRUE(Take(rest, "undulor-render: stopped by " + name + " at frame ") &&
              TakeNumber(rest, at) && Take(rest, "; " + dir / c.output + " closed with ") &&
              TakeNumber(rest, frames) && Take(rest, " of 100000 frames, its last whole frame ") &&
              TakeNumber(rest, last) && rest == "\n")
      << line;
  // Rendered frames may still wait for the writer (two at most) when the signal comes.
  EXPECT_GE(frames, 10);
  EXPECT_EQ(last, frames - 1) << "frames 0 to " << last << " are " << last + 1 << " frames";
  EXPECT_GE(at, last);

  // Under its own name, nothing else; every frame said decodes, and the sound ends with
  // the last one.
  EXPECT_EQ(dir.List(), std::vector<std::string>{c.output});
  const footage_test::VideoProbe probe = footage_test::ProbeVideo(dir / c.output);
  EXPECT_EQ(probe.frames, frames);
  EXPECT_EQ(probe.width, 160);
  if (c.sound) {
    ASSERT_LT(double(frames) / 30, kSoundSeconds) << "the sound ended before the stop";
    EXPECT_NEAR(probe.audio_seconds, double(frames) / 30, 0.1);
  } else {
    EXPECT_TRUE(probe.audio_codec.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Containers, StopSignalVideo,
    testing::Values(VideoCase{"Matroska FFV1 by SIGINT", "v.mkv", false, SIGINT},
                    VideoCase{"QuickTime ProRes with sound by SIGTERM", "v.mov", true, SIGTERM},
                    VideoCase{"MP4 H.264 by SIGHUP", "v.mp4", false, SIGHUP}),
    [](const auto& p) { return TestName(p.param.name); });

// A video stopped before its first frame is written leaves nothing: there is nothing to
// close.
TEST(StopSignalVideoEarly, BeforeAnyFrameLeavesNoVideo) {
  ScratchDir dir;
  // Large frames of the best quality: the signal comes while the first renders.
  RunningTool tool({"--demo=3840x2160", "--frames", "0-9", "-q", "-o", dir / "v.mkv"});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (dir.List().empty()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the video was never opened";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(kill(tool.pid(), SIGTERM), 0);
  const ToolRun run = tool.Wait();
  EXPECT_EQ(run.status, 143) << run.err;
  EXPECT_EQ(run.err.rfind("undulor-render: stopped by SIGTERM ", 0), 0u) << run.err;
  if (run.err.find("closed with") == std::string::npos) {
    EXPECT_NE(run.err.find("; no frame written"), std::string::npos) << run.err;
    EXPECT_TRUE(dir.List().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal,
                         testing::Values(Case{"SIGINT", SIGINT, 130}, Case{"SIGTERM", SIGTERM, 143},
                                         Case{"SIGHUP", SIGHUP, 129}),
                         [](const auto& p) { return TestName(p.param.name); });

}  // namespace

// Ctrl-C, SIGTERM and SIGHUP sent to a real render while it works: the frames written
// stay whole, nothing half-written is left, the trace so far is kept, one line says
// where it stopped, and the program ends by the signal as a shell expects.
#include <gtest/gtest.h>

#include <signal.h>

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "run_tool.h"
#include "tools/undulor_render/frame_list.h"

namespace {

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

// A video is written whole or not at all: stopped, it leaves nothing.
TEST(StopSignalVideo, LeavesNoPartOfTheVideo) {
  ScratchDir dir;
  RunningTool tool({"--demo=160x120", "--frames", "0-99999", "-q", "-o", dir / "v.mkv"});
  // Sent once the video's temporary file has frames in it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (true) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "nothing written";
    const std::vector<std::string> names = dir.List();
    if (names.size() == 1 && std::filesystem::file_size(dir / names[0]) > 100000) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(kill(tool.pid(), SIGTERM), 0);
  const ToolRun run = tool.Wait();
  EXPECT_EQ(tool.signal(), SIGTERM) << run.err;
  EXPECT_EQ(run.status, 143);
  EXPECT_EQ(run.err.rfind("undulor-render: stopped by SIGTERM at frame ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find("; no frame written"), std::string::npos) << run.err;
  EXPECT_TRUE(dir.List().empty());
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal,
                         testing::Values(Case{"SIGINT", SIGINT, 130}, Case{"SIGTERM", SIGTERM, 143},
                                         Case{"SIGHUP", SIGHUP, 129}),
                         [](const auto& p) { return TestName(p.param.name); });

}  // namespace

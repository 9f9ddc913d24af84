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

TEST_P(StopSignal, KeepsTheFramesWrittenAndTheTraceRemovesTheRestAndSaysWhere) {
  const Case& c = GetParam();
  ScratchDir dir;
  RunningTool tool({"--demo=160x120", "--frames", "0-99999", "-q", "-o", dir / "f_#####.png",
                    "--trace", dir / "trace.jsonl", "--contact-sheet", dir / "sheet.png"});
  // Sent once a few frames are written, while the next is on its way.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!std::filesystem::exists(dir / "f_00003.png")) {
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

  // Frames 0 to n - 1, each whole; no temporary file, no contact sheet.
  std::vector<std::string> names = dir.List();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.back(), "trace.jsonl");
  names.pop_back();
  ASSERT_GE(names.size(), 4u);
  for (size_t i = 0; i < names.size(); ++i) {
    char expected[32];
    std::snprintf(expected, sizeof expected, "f_%05zu.png", i);
    ASSERT_EQ(names[i], expected) << "left behind or out of order";
    auto in = OIIO::ImageInput::open(dir / names[i]);
    ASSERT_TRUE(in) << names[i] << ": " << OIIO::geterror();
    std::vector<unsigned char> pixels(160 * 120 * 4);
    EXPECT_TRUE(in->read_image(0, 0, 0, 4, OIIO::TypeDesc::UINT8, pixels.data()) &&
                !in->has_error())
        << names[i] << ": " << in->geterror();
  }
  // The line names the frame after the last one written.
  EXPECT_NE(run.err.find(" frames written, 0 to " + std::to_string(names.size() - 1)),
            std::string::npos)
      << run.err;

  // The trace holds whole lines, each a call, up to the last frame written at least.
  std::istringstream trace(ReadFile(dir / "trace.jsonl"));
  size_t lines = 0, iterations = 0;
  for (std::string line; std::getline(trace, line); ++lines) {
    ASSERT_EQ(line.rfind("{\"call\":\"", 0), 0u) << line;
    ASSERT_EQ(line.back(), '}') << line;
    if (line.rfind("{\"call\":\"iterate\"", 0) == 0) ++iterations;
  }
  EXPECT_GT(lines, 0u);
  EXPECT_GE(iterations, names.size()) << "a frame written without its trace";
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal,
                         testing::Values(Case{"SIGINT", SIGINT, 130}, Case{"SIGTERM", SIGTERM, 143},
                                         Case{"SIGHUP", SIGHUP, 129}),
                         [](const auto& p) { return TestName(p.param.name); });

}  // namespace

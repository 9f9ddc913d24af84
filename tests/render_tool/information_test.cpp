// What the program tells about the effect: its about text and its controls, in UTF-8,
// and every host call of a render with --trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "run_tool.h"

namespace {

using render_tool_test::ReadFile;
using render_tool_test::RunTool;
using render_tool_test::ScratchDir;
using render_tool_test::ToolRun;

TEST(Information, AboutTextIsConvertedFromGbkToUtf8OneLineALine) {
  const ToolRun run = RunTool({"--about"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind("Orvane 1.8.2\nUndulor, v1.6  (Wintel x64)\n", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("自定义波纹形状失真,脉冲电平定义波形轮廓,必须设置动画."), std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find('\r'), std::string::npos);
}

TEST(Information, ListParamsShowsEachControlWithItsLabelRangeAndDefault) {
  const ToolRun run = RunTool({"--list-params"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::vector<std::string>> lines = {
      {"1  --center", "中心", "point", "default 50%, 50% of the layer"},
      {"2  --pulse", "脉冲电平（动画）", "valid -10000 to 10000", "slider -100 to 100", "default 100"},
      {"3  --span", "时间跨度（秒）", "valid 0 to 10", "slider 0.099991 to 2", "default 1"},
      {"4  --amplitude", "振幅", "valid -10000 to 10000", "slider 0 to 500", "default 100"},
      {"5  --bump", "渲染凹凸贴图（RGBA）", "checkbox", "default off"},
  };
  std::istringstream out(run.out);
  std::string line;
  for (const auto& parts : lines) {
    ASSERT_TRUE(std::getline(out, line));
    for (const std::string& part : parts) {
      EXPECT_NE(line.find(part), std::string::npos) << line << " lacks " << part;
    }
  }
  EXPECT_FALSE(std::getline(out, line)) << "one line too many: " << line;
}

// A bare name is a file in the current folder, not a library the loader searches for.
TEST(Information, AModuleNamedWithoutAFolderIsTheOneInTheCurrentFolder) {
  ScratchDir dir;
  const std::string module = UNDULOR_MODULE_PATH;
  const std::string resource = module.substr(0, module.rfind('.')) + ".pipl";
  std::filesystem::copy_file(module, dir / "Copy.so");
  std::filesystem::copy_file(resource, dir / "Copy.pipl");
  const ToolRun run = RunTool({"--plugin", "Copy.so", "--about"}, dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind("Orvane 1.8.2\n", 0), 0u) << run.out;
}

// Every traced line is one JSON object of one call.
std::vector<std::string> TraceLines(const std::string& path) {
  std::istringstream in(ReadFile(path));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

long long Field(const std::string& line, const std::string& key) {
  const size_t at = line.find("\"" + key + "\":");
  if (at == std::string::npos) return -999999;
  return std::stoll(line.substr(at + key.size() + 3));
}

// A 40 x 30 layer with the centre in the middle: R = 25, so N = min(25 / 2, 30 x 1 / 2)
// = 12 steps and the effect reads the pulse level N + 8 = 20 times, dT = 30 / 12 = 2.5
// units apart, going back from the frame's time.
TEST(Information, TraceShowsTheHistoryCheckoutsOfThePulseLevel) {
  ScratchDir dir;
  const ToolRun run = RunTool({"--demo=40x30", "--frames", "3-4", "--pulse", "0:0,1:100", "-q",
                               "--trace", dir / "trace.jsonl", "-o", dir / "f_#.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = TraceLines(dir / "trace.jsonl");
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) {
    ASSERT_EQ(line.rfind("{\"call\":\"", 0), 0u) << line;
    ASSERT_EQ(line.back(), '}') << line;
    ASSERT_NE(line.find("\"result\":"), std::string::npos) << line;
  }
  auto is = [](const std::string& line, const char* call) {
    return line.rfind(std::string("{\"call\":\"") + call + "\"", 0) == 0;
  };
  // Setup is traced too: the five controls declared.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [&](const std::string& l) { return is(l, "add_param"); }),
            5);

  std::vector<long long> times;
  for (const std::string& line : lines) {
    if (!is(line, "checkout_param") || Field(line, "index") != 2) continue;
    EXPECT_EQ(Field(line, "time_step"), 0) << line;
    EXPECT_EQ(Field(line, "time_scale"), 30) << line;
    EXPECT_EQ(Field(line, "result"), 0) << line;
    times.push_back(Field(line, "time"));
  }
  ASSERT_EQ(times.size(), 40u);
  for (size_t i = 0; i < times.size(); ++i) {
    const long long frame_time = i < 20 ? 3 : 4;
    const size_t sample = i % 20;
    EXPECT_EQ(times[i], frame_time - static_cast<long long>(sample * 2.5)) << "checkout " << i;
  }
}

}  // namespace

namespace {

TEST(Information, VersionNamesTheToolsVersionAndItsLibraries) {
  const render_tool_test::ToolRun run = render_tool_test::RunTool({"--version"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind("undulor-render 1.6.0 (Undulor 1.6, Orvane 1.8.2)\n", 0), 0u) << run.out;
  for (const char* library : {"OpenImageIO 2.", "libavformat ", "libavcodec ", "libswscale "}) {
    EXPECT_NE(run.out.find(library), std::string::npos) << run.out;
  }
  EXPECT_TRUE(run.err.empty()) << run.err;
}

}  // namespace

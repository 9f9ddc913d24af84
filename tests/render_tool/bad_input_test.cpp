// Bad input through the real program: one line on standard error naming what was
// wrong, exit status 2 for the command line and 1 for a failure, no crash, and nothing
// left under the output's name.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "run_tool.h"

namespace {

using render_tool_test::ReadFile;
using render_tool_test::RunTool;
using render_tool_test::TestName;
using render_tool_test::ScratchDir;
using render_tool_test::ToolRun;
using render_tool_test::WriteFile;

constexpr int kUsage = 2;
constexpr int kFailure = 1;

// Cases run in a scratch folder: "@/" in an argument stands for it.
struct Case {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* message;  // a part of the one line
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"missing input", {"@/nothere.png", "-o", "@/out.png"}, kFailure,
       "input @/nothere.png does not exist"},
      {"unreadable input", {"@/garbage.png", "-o", "@/out.png"}, kFailure,
       "cannot read input @/garbage.png"},
      {"input is a folder", {"@/", "-o", "@/out.png"}, kFailure, "is a folder"},
      {"unknown option", {"--demo", "--frobnicate", "-o", "@/out.png"}, kUsage,
       "unknown option --frobnicate"},
      {"malformed keyframes", {"--demo", "--pulse", "0:0,0.5:", "-o", "@/out.png"}, kUsage,
       "--pulse \"0:0,0.5:\": key 2 \"0.5:\": a value is missing"},
      {"malformed centre", {"--demo", "--center", "12", "-o", "@/out.png"}, kUsage,
       "--center \"12\": \"12\" is not a point X,Y"},
      {"pulse out of range", {"--demo", "--pulse", "20000", "-o", "@/out.png"}, kUsage,
       "--pulse 20000: 20000 is outside the pulse level's valid range -10000 to 10000"},
      {"keyed span out of range", {"--demo", "--span", "0:1,2:-0.5", "-o", "@/out.png"}, kUsage,
       "--span 0:1,2:-0.5: -0.5 at 2 s is outside the time span's valid range 0 to 10"},
      {"amplitude out of range", {"--demo", "--amplitude", "1e6", "-o", "@/out.png"}, kUsage,
       "amplitude's valid range -10000 to 10000"},
      {"bump keys not 0 or 1", {"--demo", "--bump=0:0,1:2", "-o", "@/out.png"}, kUsage,
       "--bump=0:0,1:2: key 2 is neither 0 (off) nor 1 (on)"},
      {"frame range backwards", {"--demo", "--frames", "10-2", "-o", "@/f_####.png"}, kUsage,
       "--frames 10-2: the range runs backwards"},
      {"no frame field for several frames", {"--demo", "--frames", "0-3", "-o", "@/out.png"},
       kUsage, "output \"@/out.png\" has no frame field (#### or %04d) for 4 frames"},
      {"two frame fields", {"--demo", "-o", "@/f_##_%02d.png"}, kUsage,
       "more than one frame field"},
      {"output folder missing", {"--demo", "-o", "@/no/such/folder/out.png"}, kFailure,
       "output folder @/no/such/folder does not exist"},
      {"contact sheet folder missing",
       {"--demo", "-o", "@/out.png", "--contact-sheet", "@/none/sheet.png"}, kFailure,
       "contact sheet folder @/none does not exist"},
      {"unknown image format", {"--demo", "-o", "@/out.nosuchformat"}, kFailure,
       "cannot write @/out.nosuchformat: no image format for that name"},
      {"module does not load", {"--demo", "--plugin", "@/nothere.so", "-o", "@/out.png"},
       kFailure, "@/nothere.so: cannot load the module"},
      {"module without its resource", {"--demo", "--plugin", "@/Lone.so", "-o", "@/out.png"},
       kFailure, "@/Lone.pipl: cannot open the module's registration resource"},
      {"module with a corrupt resource",
       {"--demo", "--plugin", "@/Broken.so", "-o", "@/out.png"}, kFailure, "@/Broken.so: "},
      {"bad quality", {"--demo", "--quality", "fast", "-o", "@/out.png"}, kUsage,
       "--quality fast: expected draft or best"},
      {"bad rate", {"--demo", "--fps", "fast", "-o", "@/out.png"}, kUsage, "--fps fast"},
      {"time scale off the frame grid",
       {"--demo", "--fps", "29.97", "--time-scale", "2400", "-o", "@/out.png"}, kUsage,
       "--time-scale 2400: a frame at 30000/1001 fps is not a whole number of its units"},
      {"no output", {"--demo"}, kUsage, "no output given"},
  };
  return cases;
}

std::string Expand(const std::string& s, const std::string& dir) {
  std::string out = s;
  for (size_t at = out.find("@/"); at != std::string::npos; at = out.find("@/", at)) {
    out.replace(at, 1, dir);
    at += dir.size();
  }
  return out;
}

void CopyFile(const std::string& from, const std::string& to) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

// The fixtures some cases need, made in a fresh folder.
void MakeFixtures(const ScratchDir& dir) {
  WriteFile(dir / "garbage.png", "this is not a PNG file\n");
  CopyFile(UNDULOR_MODULE_PATH, dir / "Lone.so");
  CopyFile(UNDULOR_MODULE_PATH, dir / "Broken.so");
  WriteFile(dir / "Broken.pipl", std::string("\x01\x00\x00\x00\x00\x00\xff\xff\xff\x7f", 10));
}

class BadInputCase : public testing::TestWithParam<Case> {};

TEST_P(BadInputCase, OneLineOnStandardErrorTheRightStatusAndNoOutputLeft) {
  const Case& c = GetParam();
  ScratchDir dir;
  MakeFixtures(dir);
  const std::vector<std::string> before = dir.List();
  std::vector<std::string> args;
  for (const std::string& a : c.args) args.push_back(Expand(a, dir.path()));

  const ToolRun run = RunTool(args);
  EXPECT_FALSE(run.crashed) << run.err;
  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_EQ(run.err.rfind("undulor-render: ", 0), 0u) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_NE(run.err.find(Expand(c.message, dir.path())), std::string::npos) << run.err;
  EXPECT_EQ(dir.List(), before) << "a file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Cases, BadInputCase, testing::ValuesIn(Cases()),
                         [](const auto& p) { return TestName(p.param.name); });

// A frame that cannot be renamed into place, after one that could: the first frame
// stays, the failing one leaves neither its name nor its temporary file.
TEST(BadInput, AFailedWriteMidSequenceLeavesOnlyTheFramesWrittenWhole) {
  ScratchDir dir;
  std::filesystem::create_directory(dir / "f_1.png");
  const ToolRun run =
      RunTool({"--demo=32x24", "--frames", "0-2", "-q", "-o", dir / "f_#.png"});
  EXPECT_EQ(run.status, kFailure) << run.err;
  EXPECT_NE(run.err.find("cannot write " + dir / "f_1.png"), std::string::npos) << run.err;
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"f_0.png", "f_1.png"}));
  struct stat st {};
  ASSERT_EQ(stat((dir / "f_1.png").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST(BadInput, HelpGoesToStandardOutputWithStatusZero) {
  const ToolRun run = RunTool({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("usage: undulor-render"), std::string::npos);
  EXPECT_TRUE(run.err.empty()) << run.err;
}

}  // namespace

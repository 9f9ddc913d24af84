// The renderer as a user runs it, in a terminal: its standard error is the terminal, so
// the progress bar is drawn while the frames are written, and nothing the libraries or
// the bar print is taken for a failure.
#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "run_tool.h"

namespace {

using render_tool_test::RunInTerminal;
using render_tool_test::RunToolInTerminal;
using render_tool_test::ScratchDir;
using render_tool_test::TestName;
using render_tool_test::ToolRun;

// What a render that drew its bar on the terminal and finished shows.
void ExpectRenderedInTerminal(const ToolRun& run, long long frames) {
  EXPECT_FALSE(run.crashed) << run.out;
  EXPECT_EQ(run.status, 0) << run.out;
  const std::string total = "/" + std::to_string(frames) + " frames";
  EXPECT_NE(run.out.find("\033[K[#"), std::string::npos) << "no progress bar drawn:\n" << run.out;
  EXPECT_NE(run.out.find("] " + std::to_string(frames) + total), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(std::to_string(frames) + " frames, "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("undulor-render: "), std::string::npos) << run.out;
}

void ExpectWholeImage(const std::string& path) {
  auto in = OIIO::ImageInput::open(path);
  ASSERT_TRUE(in) << path << ": " << OIIO::geterror();
  std::vector<float> pixels(size_t(in->spec().image_pixels()) * size_t(in->spec().nchannels));
  EXPECT_TRUE(in->read_image(0, 0, 0, in->spec().nchannels, OIIO::TypeDesc::FLOAT, pixels.data()))
      << path << ": " << in->geterror();
}

struct Case {
  const char* name;
  std::vector<std::string> args;  // run in a scratch folder
  long long frames;
  std::vector<std::string> files;  // among those written
  bool images;                     // the files are images to read back
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"PNG sequence",
       {"--demo", "--frames", "0-29", "-o", "f_####.png"},
       30,
       {"f_0000.png", "f_0001.png", "f_0029.png"},
       true},
      {"JPEG sequence",
       {"--demo=320x180", "--frames", "0-9", "-o", "f_%02d.jpg"},
       10,
       {"f_00.jpg", "f_09.jpg"},
       true},
      {"video", {"--demo", "--frames", "0-29", "-o", "v.mp4"}, 30, {"v.mp4"}, false},
  };
  return cases;
}

class Terminal : public testing::TestWithParam<Case> {};

TEST_P(Terminal, RendersEveryFrameWithItsProgressBar) {
  const Case& c = GetParam();
  ScratchDir dir;
  const ToolRun run = RunToolInTerminal(c.args, dir.path());
  ExpectRenderedInTerminal(run, c.frames);
  for (const std::string& name : c.files) {
    ASSERT_TRUE(std::filesystem::exists(dir / name)) << name << "\n" << run.out;
    if (c.images) ExpectWholeImage(dir / name);
  }
}

INSTANTIATE_TEST_SUITE_P(Renders, Terminal, testing::ValuesIn(Cases()),
                         [](const auto& p) { return TestName(p.param.name); });

// What `make demo` runs, as make expands it with the demo's folder moved into a scratch
// one; the renderer named by its path in the build under test.
std::string DemoCommand(const std::string& demo_dir) {
  const std::string make = "make -n -s --no-print-directory -C '" UNDULOR_SOURCE_DIR
                           "' demo DEMO_DIR='" +
                           demo_dir + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(make.c_str(), "r"), pclose);
  if (!pipe) return "";
  std::string text;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, pipe.get())) > 0;) text.append(buf, n);

  const std::string program = "build/release/bin/undulor-render";
  std::istringstream lines(text);
  std::string line, command;
  bool in_command = false;
  while (std::getline(lines, line)) {
    if (!in_command && line.rfind(program + " ", 0) != 0) continue;
    in_command = true;
    command += line + "\n";
    if (line.empty() || line.back() != '\\') break;
  }
  if (command.empty()) return "";
  return UNDULOR_RENDER_PATH + command.substr(program.size());
}

TEST(TerminalDemo, MakeDemosCommandWritesItsNinetyFramesAndTheContactSheet) {
  ScratchDir dir;
  const std::string demo_dir = dir / "demo";
  const std::string command = DemoCommand(demo_dir);
  ASSERT_FALSE(command.empty()) << "no undulor-render line in the Makefile's demo";
  std::filesystem::create_directories(demo_dir);

  const ToolRun run = RunInTerminal({"/bin/sh", "-c", command}, dir.path());
  ExpectRenderedInTerminal(run, 90);
  ExpectWholeImage(demo_dir + "/frame_0000.png");
  ExpectWholeImage(demo_dir + "/frame_0089.png");
  ExpectWholeImage(demo_dir + "/contact-sheet.png");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(demo_dir),
                          std::filesystem::directory_iterator()),
            91)
      << command;
}

}  // namespace

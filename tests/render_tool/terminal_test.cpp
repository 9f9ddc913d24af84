// The renderer on a user's terminal (a pseudo-terminal): its progress bar is drawn, and
// cleared before the summary, and never taken for what an image library printed, so
// that every kind of output renders there as it does into a pipe.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "run_tool.h"

namespace {

using render_tool_test::Output;
using render_tool_test::RunningTool;
using render_tool_test::ScratchDir;
using render_tool_test::ToolRun;

TEST(Terminal, ASequenceAVideoAndTheDemoRenderWithTheProgressBar) {
  const struct {
    const char* name;
    std::vector<std::string> args;  // "@/" stands for the scratch folder
    const char* written;            // a file the render leaves
  } cases[] = {
      {"PNG sequence", {"--demo=64x48", "--frames", "0-29", "-o", "@/f_####.png"}, "f_0029.png"},
      {"JPEG sequence", {"--demo=64x48", "--frames", "0-9", "-o", "@/f_#.jpg"}, "f_9.jpg"},
      {"video", {"--demo=64x48", "--frames", "0-29", "-o", "@/v.mkv"}, "v.mkv"},
      // make demo's own command, at a smaller size
      {"make demo",
       {"--demo=160x90", "--frames", "0-89", "--pulse",
        "0:0,0.25:100,0.5:0,1:0,1.25:-100,1.5:0,2:0,2.25:100,2.5:0", "-o", "@/frame_####.png",
        "--contact-sheet", "@/contact-sheet.png"},
       "contact-sheet.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    std::vector<std::string> args;
    for (std::string a : c.args) {
      if (a.rfind("@/", 0) == 0) a = dir / a.substr(2);
      args.push_back(a);
    }
    RunningTool tool(args, "", Output::kTerminal);
    const ToolRun run = tool.Wait();
    EXPECT_EQ(run.status, 0) << run.terminal;
    EXPECT_NE(run.terminal.find("] 1/"), std::string::npos) << "no progress bar: " << run.terminal;
    // The bar's line cleared, then the summary, which says nothing of the bar.
    const size_t cleared = run.terminal.rfind("\r\033[K");
    ASSERT_NE(cleared, std::string::npos) << run.terminal;
    EXPECT_EQ(run.terminal.find('[', cleared + 4), std::string::npos) << run.terminal;
    EXPECT_NE(run.terminal.find(" frames, ", cleared), std::string::npos) << run.terminal;
    EXPECT_EQ(run.terminal.find("cannot"), std::string::npos) << run.terminal;
    const std::vector<std::string> names = dir.List();
    EXPECT_NE(std::find(names.begin(), names.end(), c.written), names.end());
  }
}

}  // namespace

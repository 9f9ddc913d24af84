// make install-frei0r's destinations: the filter in ~/.frei0r-1/lib (or PREFIX/lib/frei0r-1)
// and the Kdenlive description in Kdenlive's folder for effects; each host finds the
// filter there by itself, with no FREI0R_PATH.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host_programs.h"

namespace frei0r_test {
namespace {

using render_tool_test::ReadFile;
using render_tool_test::ScratchDir;
using render_tool_test::ToolRun;

ToolRun Install(const std::string& prefix, const std::vector<std::string>& environment) {
  return RunProgram(
      {"cmake", "-DFILTER=" UNDULOR_FREI0R_PATH, "-DKDENLIVE_XML=" UNDULOR_KDENLIVE_XML,
       "-DPREFIX=" + prefix, "-P", UNDULOR_INSTALL_SCRIPT},
      environment);
}

TEST(Frei0rInstall, IntoTheHomeFolderWhereEveryHostFindsIt) {
  ScratchDir home;
  std::vector<std::string> env = {"HOME=" + home.path(), "XDG_DATA_HOME", "FREI0R_PATH",
                                  "GST_REGISTRY=" + home / "gst-registry.bin", "LC_ALL=C"};
  const std::vector<std::string> sanitizers = SanitizerEnvironment();
  env.insert(env.end(), sanitizers.begin(), sanitizers.end());
  const ToolRun installed = Install("", env);
  ASSERT_EQ(installed.status, 0) << installed.err;
  EXPECT_EQ(ReadFile(home / ".frei0r-1/lib/undulor.so"), ReadFile(UNDULOR_FREI0R_PATH));
  EXPECT_EQ(ReadFile(home / ".local/share/kdenlive/effects/frei0r_undulor.xml"),
            ReadFile(UNDULOR_KDENLIVE_XML));

  const ToolRun ffmpeg =
      RunProgram({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=size=64x48:rate=25",
                  "-frames:v", "2", "-vf", "format=rgba,frei0r=undulor", "-f", "null", "-"},
                 env);
  EXPECT_EQ(ffmpeg.status, 0) << ffmpeg.err;
  const ToolRun melt = RunProgram({"melt", "-query", "filter=frei0r.undulor"}, env);
  EXPECT_NE(melt.out.find("identifier: frei0r.undulor"), std::string::npos) << melt.out << melt.err;
  const ToolRun gst = RunProgram({"gst-inspect-1.0", "frei0r-filter-undulor"}, env);
  EXPECT_EQ(gst.status, 0) << gst.err;
  EXPECT_NE(gst.out.find("pulse-keys"), std::string::npos) << gst.out;
}

TEST(Frei0rInstall, UnderAPrefixAndWithXdgDataHome) {
  ScratchDir prefix, data;
  ASSERT_EQ(Install(prefix.path(), {}).status, 0);
  EXPECT_TRUE(std::filesystem::is_regular_file(prefix / "lib/frei0r-1/undulor.so"));
  EXPECT_TRUE(
      std::filesystem::is_regular_file(prefix / "share/kdenlive/effects/frei0r_undulor.xml"));

  ScratchDir home;
  ASSERT_EQ(Install("", {"HOME=" + home.path(), "XDG_DATA_HOME=" + data.path()}).status, 0);
  EXPECT_TRUE(std::filesystem::is_regular_file(data / "kdenlive/effects/frei0r_undulor.xml"));
  EXPECT_TRUE(std::filesystem::is_regular_file(home / ".frei0r-1/lib/undulor.so"));

  const ToolRun homeless = Install("", {"HOME"});
  EXPECT_NE(homeless.status, 0);
  EXPECT_NE(homeless.err.find("HOME is not set; give PREFIX"), std::string::npos) << homeless.err;
}

}  // namespace
}  // namespace frei0r_test

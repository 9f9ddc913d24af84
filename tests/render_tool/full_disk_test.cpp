// A disk that fills while frames are written, for every format the tool writes: status
// 1, one line naming the frame and the reason, the frames before it whole, nothing
// half-written left. The disk is a small tmpfs; where mounting is not allowed the
// tests are skipped.
#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "run_tool.h"

namespace {

using render_tool_test::RunTool;
using render_tool_test::ScratchDir;
using render_tool_test::TestName;
using render_tool_test::ToolRun;

// A tmpfs of `size` (as mount takes it: "1m") on a fresh folder, for the test's life.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& size, unsigned long flags = 0) {
    const std::string options = "size=" + size;
    if (mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV | flags,
              options.c_str()) == 0) {
      mounted_ = true;
    } else {
      why_ = std::strerror(errno);
    }
  }
  ~SmallDisk() {
    if (mounted_) umount2(dir_.path().c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why_not() const { return why_; }
  const ScratchDir& dir() const { return dir_; }

 private:
  ScratchDir dir_;
  bool mounted_ = false;
  std::string why_;
};

// Texture that compresses poorly: each frame of it takes room on the disk.
void WriteTexture(const std::string& path, int w, int h) {
  OIIO::ImageBuf image(OIIO::ImageSpec(w, h, 3, OIIO::TypeDesc::UINT8));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float px[3];
      for (int c = 0; c < 3; ++c) {
        uint32_t v = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(c) * 83492791u;
        v ^= v >> 13;
        v *= 0x5bd1e995u;
        v ^= v >> 15;
        px[c] = float(v & 0xff) / 255.0f;
      }
      image.setpixel(x, y, px);
    }
  }
  ASSERT_TRUE(image.write(path)) << image.geterror();
}

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

struct Case {
  const char* name;
  const char* output;  // in the small disk
  const char* depth;
  const char* disk_size;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class FullDisk : public testing::TestWithParam<Case> {};

TEST_P(FullDisk, FailsNamingTheFrameAndLeavesOnlyWholeFrames) {
  const Case& c = GetParam();
  ScratchDir input_dir;
  WriteTexture(input_dir / "texture.png", 200, 150);
  SmallDisk disk(c.disk_size);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here: " << disk.why_not();
  const ScratchDir& dir = disk.dir();

  const bool sequence = std::string(c.output).find('#') != std::string::npos;
  // Two writers: frames fill the disk two at a time, so that some are whole before it is
  // full however many cores the machine has.
  const ToolRun run = RunTool({input_dir / "texture.png", "--frames", sequence ? "0-40" : "0",
                               "--depth", c.depth, "--write-threads", "2", "-q", "-o",
                               dir / c.output});
  EXPECT_FALSE(run.crashed) << run.err;
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(run.err.rfind("undulor-render: cannot write " + dir.path() + "/", 0), 0u) << run.err;
  EXPECT_NE(run.err.find(": No space left on device"), std::string::npos) << run.err;

  // The frames before the one that failed, each whole; nothing else.
  const std::vector<std::string> names = dir.List();
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ASSERT_EQ(name.find(".partial"), std::string::npos) << "a temporary file was left";
    auto in = OIIO::ImageInput::open(dir / name);
    ASSERT_TRUE(in) << OIIO::geterror();
    EXPECT_EQ(in->spec().width, 200);
    EXPECT_EQ(in->spec().height, 150);
    std::vector<float> pixels(size_t(200) * 150 * size_t(in->spec().nchannels));
    EXPECT_TRUE(
        in->read_image(0, 0, 0, in->spec().nchannels, OIIO::TypeDesc::FLOAT, pixels.data()) &&
        !in->has_error())
        << in->geterror();
  }
  const size_t frame = run.err.find(dir.path() + "/");
  ASSERT_NE(frame, std::string::npos);
  const std::string failed = run.err.substr(
      frame + dir.path().size() + 1, run.err.find(':', frame) - frame - dir.path().size() - 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), failed), 0) << failed << " was left";
  if (sequence) {
    EXPECT_FALSE(names.empty()) << "the disk holds no frame: make it larger";
  }
}

// The formats the README lists, each filling a disk of a few frames.
INSTANTIATE_TEST_SUITE_P(
    Formats, FullDisk,
    testing::Values(Case{"PNG", "f_##.png", "8", "1m"}, Case{"PNG 16 bits", "f_##.png", "16", "1m"},
                    Case{"PNG single frame", "one.png", "16", "64k"},
                    Case{"TIFF", "f_##.tif", "16", "1m"}, Case{"OpenEXR", "f_##.exr", "32", "1m"},
                    Case{"JPEG", "f_##.jpg", "8", "256k"}, Case{"JPEG 2000", "f_##.jp2", "8", "1m"},
                    Case{"Targa", "f_##.tga", "8", "1m"}, Case{"BMP", "f_##.bmp", "8", "1m"},
                    Case{"HDR", "f_##.hdr", "32", "1m"}, Case{"PNM", "f_##.ppm", "8", "1m"}),
    [](const auto& p) { return TestName(p.param.name); });

// A video fills the disk as an image does: status 1, one line naming it, the reason and
// where it was (a frame, or the file's end: the frames the encoder held back and the
// index, which a muxer may keep until then), and nothing of it left, neither its name nor
// its temporary file.
struct VideoCase {
  const char* name;
  const char* output;  // in the small disk
  const char* codec;   // --codec; empty: the container's own
  const char* disk;    // as mount takes it; empty: 8 KB less than the whole video
  const char* where;   // in the line, before the reason
};

void PrintTo(const VideoCase& c, std::ostream* os) { *os << c.name; }

class FullDiskVideo : public testing::TestWithParam<VideoCase> {};

TEST_P(FullDiskVideo, FailsNamingTheVideoAndWhereAndLeavesNothing) {
  const VideoCase& c = GetParam();
  ScratchDir input_dir;
  WriteTexture(input_dir / "texture.png", 200, 150);
  std::vector<std::string> args = {input_dir / "texture.png", "--frames", "0-59", "--pulse",
                                   "0:0,1:100,2:0",           "-q"};
  if (*c.codec) args.insert(args.end(), {"--codec", c.codec});
  std::string size = c.disk;
  if (size.empty()) {
    // The same video on an ordinary disk: each frame fits, the end does not.
    const ToolRun whole = RunTool(With(args, {"-o", input_dir / c.output}));
    ASSERT_EQ(whole.status, 0) << whole.err;
    const uintmax_t bytes = std::filesystem::file_size(input_dir / c.output);
    ASSERT_GT(bytes, 16384u);
    size = std::to_string((bytes - 8192) / 1024) + "k";
  }
  SmallDisk disk(size);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here: " << disk.why_not();
  const std::string video = disk.dir() / c.output;
  const ToolRun run = RunTool(With(args, {"-o", video}));
  EXPECT_FALSE(run.crashed) << run.err;
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(run.err.rfind("undulor-render: cannot write " + video + ": " + c.where, 0), 0u)
      << run.err;
  EXPECT_NE(run.err.find(": No space left on device"), std::string::npos) << run.err;
  // No frame past the last is named: frames 0-59 are frames 0 to 59.
  EXPECT_EQ(run.err.find("frame 60"), std::string::npos) << run.err;
  EXPECT_TRUE(disk.dir().List().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Containers, FullDiskVideo,
    testing::Values(VideoCase{"Matroska FFV1 mid-way", "v.mkv", "", "1m", "cannot write frame "},
                    VideoCase{"QuickTime ProRes mid-way", "v.mov", "", "1m", "cannot write frame "},
                    VideoCase{"MP4 H.264 at the end", "v.mp4", "", "",
                              "cannot finish the file (its last frames and index)"},
                    VideoCase{"Matroska H.264 at the end", "v.mkv", "h264", "",
                              "cannot finish the file (its last frames and index)"}),
    [](const auto& p) { return TestName(p.param.name); });

// A folder that takes no file, for each kind of output: found before the first frame,
// so that no frame is written elsewhere either.
TEST(ReadOnlyFolder, IsFoundBeforeTheFirstFrameForEveryOutput) {
  SmallDisk disk("64k", MS_RDONLY);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a read-only tmpfs here: " << disk.why_not();
  const std::string ro = disk.dir().path();
  const struct {
    const char* option;
    const char* name;
    const char* file;  // the first file it makes
  } cases[] = {{"-o", "f_#.png", "f_0.png"},
               {"--contact-sheet", "sheet.png", "sheet.png"},
               {"--trace", "trace.jsonl", "trace.jsonl"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    ScratchDir dir;
    std::vector<std::string> args = {"--demo=32x24", "--frames", "0-2", "-q"};
    if (std::string(c.option) != "-o") args.insert(args.end(), {"-o", dir / "f_#.png"});
    args.insert(args.end(), {c.option, ro + "/" + c.name});
    const ToolRun run = RunTool(args);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find("cannot write " + ro + "/" + c.file + ": the folder " + ro +
                           " does not take a new file: Read-only file system"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(dir.List().empty()) << "a frame was rendered first";
  }
}

}  // namespace

// Bad input through the real program: one line on standard error naming what was
// wrong (after a library's own line where the library prints one itself), exit status 2
// for the command line and 1 for a failure, no crash, and nothing left under the
// output's name.
#include <OpenImageIO/imagebuf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "media_fixtures.h"
#include "run_tool.h"
#include "tools/undulor_render/output/sound_writer.h"

namespace {

using render_tool_test::ReadFile;
using render_tool_test::RunTool;
using render_tool_test::ScratchDir;
using render_tool_test::TestName;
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
  // The start of a line the library prints itself before ours; standard error is the
  // user's, and libpng's default handler repeats each error there.
  const char* library_line = nullptr;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"missing input",
       {"@/nothere.png", "-o", "@/out.png"},
       kFailure,
       "input @/nothere.png does not exist"},
      {"unreadable input",
       {"@/garbage.png", "-o", "@/out.png"},
       kFailure,
       "cannot read input @/garbage.png"},
      {"input is a folder", {"@/", "-o", "@/out.png"}, kFailure, "is a folder"},
      // Inputs are read more than once and at any offset: a pipe or a device would leave
      // the reader waiting, or reading, for ever.
      {"input is a pipe",
       {"@/fifo.png", "-o", "@/out.png"},
       kFailure,
       "input @/fifo.png is a pipe or a device, not a file"},
      {"video input is a pipe",
       {"@/fifo.mov", "-o", "@/out.mov"},
       kFailure,
       "input @/fifo.mov is a pipe or a device, not a file"},
      {"sound is a device",
       {"--demo", "--pulse-audio", "/dev/zero", "-o", "@/out.png"},
       kFailure,
       "sound /dev/zero is a pipe or a device, not a file"},
      {"unknown option",
       {"--demo", "--frobnicate", "-o", "@/out.png"},
       kUsage,
       "unknown option --frobnicate"},
      {"malformed keyframes",
       {"--demo", "--pulse", "0:0,0.5:", "-o", "@/out.png"},
       kUsage,
       "--pulse \"0:0,0.5:\": key 2 \"0.5:\": a value is missing"},
      {"malformed centre",
       {"--demo", "--center", "12", "-o", "@/out.png"},
       kUsage,
       "--center \"12\": \"12\" is not a point X,Y"},
      {"pulse out of range",
       {"--demo", "--pulse", "20000", "-o", "@/out.png"},
       kUsage,
       "--pulse 20000: 20000 is outside the pulse level's valid range -10000 to 10000"},
      {"keyed span out of range",
       {"--demo", "--span", "0:1,2:-0.5", "-o", "@/out.png"},
       kUsage,
       "--span 0:1,2:-0.5: -0.5 at 2 s is outside the time span's valid range 0 to 10"},
      {"amplitude out of range",
       {"--demo", "--amplitude", "1e6", "-o", "@/out.png"},
       kUsage,
       "amplitude's valid range -10000 to 10000"},
      {"bump keys not 0 or 1",
       {"--demo", "--bump=0:0,1:2", "-o", "@/out.png"},
       kUsage,
       "--bump=0:0,1:2: key 2 is neither 0 (off) nor 1 (on)"},
      {"float on the classic path",
       {"--demo", "--depth", "32", "--path", "classic", "-o", "@/out.exr"},
       kUsage,
       "a host without SmartFX renders 8 and 16 bits only"},
      {"frame range backwards",
       {"--demo", "--frames", "10-2", "-o", "@/f_####.png"},
       kUsage,
       "--frames 10-2: the range runs backwards"},
      {"no frame field for several frames",
       {"--demo", "--frames", "0-3", "-o", "@/out.png"},
       kUsage,
       "output \"@/out.png\" has no frame field (#### or %04d) for 4 frames"},
      {"two frame fields",
       {"--demo", "-o", "@/f_##_%02d.png"},
       kUsage,
       "more than one frame field"},
      {"output folder missing",
       {"--demo", "-o", "@/no/such/folder/out.png"},
       kFailure,
       "output folder @/no/such/folder does not exist"},
      {"contact sheet folder missing",
       {"--demo", "-o", "@/out.png", "--contact-sheet", "@/none/sheet.png"},
       kFailure,
       "contact sheet folder @/none does not exist"},
      // A name the tool writes no file for is the same usage error for one frame, for a
      // sequence and for several frames without a frame field.
      {"unknown image format",
       {"--demo", "-o", "@/out.nosuchformat"},
       kUsage,
       "cannot write @/out.nosuchformat: no image format for that name"},
      {"unknown image format of a sequence",
       {"--demo", "--frames", "0-3", "-o", "@/f_#.nosuchformat"},
       kUsage,
       "cannot write @/f_0.nosuchformat: no image format for that name"},
      {"unknown image format of several frames",
       {"--demo", "--frames", "0-3", "-o", "@/out.nosuchformat"},
       kUsage,
       "cannot write @/out.nosuchformat: no image format for that name"},
      {"a second output",
       {"--demo", "-o", "@/a.png", "-o", "@/b.png"},
       kUsage,
       "-o @/b.png: the output is @/a.png already; a render writes one output"},
      {"a second output by its long name",
       {"--demo", "-o", "@/a.png", "--output=@/b.mov"},
       kUsage,
       "--output @/b.mov: the output is @/a.png already"},
      {"module does not load",
       {"--demo", "--plugin", "@/nothere.so", "-o", "@/out.png"},
       kFailure,
       "@/nothere.so: cannot load the module"},
      {"module without its resource",
       {"--demo", "--plugin", "@/Lone.so", "-o", "@/out.png"},
       kFailure,
       "@/Lone.pipl: cannot open the module's registration resource"},
      {"module with a corrupt resource",
       {"--demo", "--plugin", "@/Broken.so", "-o", "@/out.png"},
       kFailure,
       "@/Broken.so: "},
      {"bad quality",
       {"--demo", "--quality", "fast", "-o", "@/out.png"},
       kUsage,
       "--quality fast: expected draft or best"},
      {"bad rate", {"--demo", "--fps", "fast", "-o", "@/out.png"}, kUsage, "--fps fast"},
      {"time scale off the frame grid",
       {"--demo", "--fps", "29.97", "--time-scale", "2400", "-o", "@/out.png"},
       kUsage,
       "--time-scale 2400: a frame at 30000/1001 fps is not a whole number of its units"},
      {"no output", {"--demo"}, kUsage, "no output given"},
      // Files that are the same file, however they are written.
      {"output is the input",
       {"@/in.png", "-o", "@/in.png"},
       kUsage,
       "the input @/in.png and the output @/in.png are the same file"},
      {"output is the input by another path",
       {"@/in.png", "-o", "@/sub/../in.png"},
       kUsage,
       "are the same file"},
      {"output is the input through a link",
       {"@/in.png", "-o", "@/link.png"},
       kUsage,
       "the input @/in.png and the output @/link.png are the same file"},
      {"trace is the input",
       {"@/in.png", "-o", "@/out.png", "--trace", "@/in.png"},
       kUsage,
       "the input @/in.png and the trace @/in.png are the same file"},
      {"contact sheet is one of the frames",
       {"--demo=16x8", "--frames", "0-5", "-o", "@/f_####.png", "--contact-sheet",
        "@/sub/../f_0003.png"},
       kUsage,
       "the contact sheet @/sub/../f_0003.png and frame 3 of the output @/f_####.png"},
      {"contact sheet is the trace",
       {"--demo=16x8", "-o", "@/out.png", "--contact-sheet", "@/x.png", "--trace", "@/x.png"},
       kUsage,
       "the contact sheet @/x.png and the trace @/x.png are the same file"},
      // Outputs that cannot be written, found before a frame is rendered.
      {"output is a folder",
       {"--demo", "-o", "@/sub"},
       kFailure,
       "output @/sub is a folder; name a file in it"},
      {"trace folder missing",
       {"--demo", "-o", "@/out.png", "--trace", "@/none/t.jsonl"},
       kFailure,
       "trace folder @/none does not exist"},
      {"output folder is a file",
       {"--demo", "-o", "@/in.png/out.png"},
       kFailure,
       "output folder @/in.png is not a folder"},
      {"a format the tool does not write",
       {"--demo", "-o", "@/out.gif"},
       kUsage,
       "cannot write @/out.gif: undulor-render does not write GIF files; it writes PNG"},
      {"a format the tool does not write, for several frames",
       {"--demo", "--frames", "0-3", "-o", "@/out.gif"},
       kUsage,
       "cannot write @/out.gif: undulor-render does not write GIF files; it writes PNG"},
      {"a frame too small for the format",
       {"--demo=8x8", "-o", "@/out.jp2"},
       kFailure,
       "cannot write @/out.jp2: a frame of 8x8 at 8 bits: "},
      // Inputs the libraries complain of, in one line of ours.
      {"truncated JPEG input",
       {"@/truncated.jpg", "-o", "@/out.png"},
       kFailure,
       "cannot read input @/truncated.jpg: JPEG error: Premature end of JPEG file"},
      {"PNG input with a damaged block",
       {"@/damaged.png", "-o", "@/out.png"},
       kFailure,
       "cannot read input @/damaged.png: PNG read error: IDAT: ",
       "libpng error: IDAT: "},
      // Modules that are not whole modules.
      {"module that is not a shared object",
       {"--demo", "--plugin", "@/Text.so", "-o", "@/out.png"},
       kFailure,
       "@/Text.so: cannot load the module: it is not a shared object (no ELF header)"},
      {"Windows module",
       {"--demo", "--plugin", "@/Undulor.aex", "-o", "@/out.png"},
       kFailure,
       "@/Undulor.aex: cannot load the module: it is a Windows module; this build loads Linux"},
      {"module cut short",
       {"--demo", "--plugin", "@/Short.so", "-o", "@/out.png"},
       kFailure,
       "@/Short.so: cannot load the module: the file is cut short: 20000 bytes of at least"},
      // Values that are wrong in form.
      {"demo frame too large",
       {"--demo=32768x32768", "-o", "@/out.png"},
       kUsage,
       "--demo=32768x32768 is larger than a frame may be (2^28 pixels"},
      {"frame past the limit",
       {"--demo", "--frames", "99999999", "-o", "@/out.png"},
       kUsage,
       "--frames 99999999: expected a frame N, a range A-B or every S-th frame A-BxS, of frames 0 "
       "to 9999999"},
      {"keys out of order",
       {"--demo", "--pulse", "0:0,1:100,0.5:0", "-o", "@/out.png"},
       kUsage,
       "--pulse \"0:0,1:100,0.5:0\": key 3 \"0.5:0\": its time 0.5 s is not after key 2's 1 s"},
      {"keys at one time",
       {"--demo", "--span", "1:1,1:2", "-o", "@/out.png"},
       kUsage,
       "key 2 \"1:2\": its time 1 s is not after key 1's 1 s"},
      {"bump with an empty value",
       {"--demo", "--bump=", "-o", "@/out.png"},
       kUsage,
       "--bump= needs a value after '='"},
      {"bump key between off and on",
       {"--demo", "--bump=0:0.5", "-o", "@/out.png"},
       kUsage,
       "--bump=0:0.5: key 1 is neither 0 (off) nor 1 (on)"},
      {"bump value after a space",
       {"--demo", "--bump", "on", "-o", "@/out.png"},
       kUsage,
       "--bump takes its value after '=': write --bump=on"},
      {"empty trace name",
       {"--demo", "--trace", "", "-o", "@/out.png"},
       kUsage,
       "--trace needs a file name"},
      {"empty contact sheet name",
       {"--demo", "--contact-sheet=", "-o", "@/out.png"},
       kUsage,
       "--contact-sheet= needs a value after '='"},
      {"empty module name",
       {"--demo", "--plugin", "", "-o", "@/out.png"},
       kUsage,
       "--plugin needs a file name"},
      {"a number out of range in short form",
       {"--demo", "--amplitude", "1e300", "-o", "@/out.png"},
       kUsage,
       "--amplitude 1e300: 1e+300 is outside the amplitude's valid range -10000 to 10000"},
      // Footage, video and sound.
      {"frames outside the sequence",
       {"@/plate.####.png", "--frames", "1-3", "-o", "@/out.####.png"},
       kUsage,
       "--frames 1-3: the input @/plate.####.png holds frames 1001-1002"},
      // The footage's own frames, numbered past the last frame number a render takes: refused
      // before a list of them is made (a clip whose length reads as days at 1000 fps would
      // fill the memory with it).
      {"a sequence numbered past the last frame number",
       {"@/late.########.png", "-o", "@/out.########.png"},
       kUsage,
       "the input @/late.########.png holds frames 10000000-10000001, past frame 9999999, the "
       "last a render numbers"},
      {"a frame before the start",
       {"--demo", "--start", "10", "--frames", "5", "-o", "@/out.png"},
       kUsage,
       "--frames 5: frame 5 is before --start 10, the frame at time 0"},
      {"a frame named twice",
       {"--demo", "--frames", "1-4,2", "-o", "@/f_#.png"},
       kUsage,
       "--frames 1-4,2: frame 2 is named twice"},
      {"the output is a frame of the input sequence",
       {"@/plate.####.png", "-o", "@/sub/../plate.%04d.png"},
       kUsage,
       "frame 1001 of the input @/plate.####.png and frame 1001 of the output "
       "@/sub/../plate.%04d.png are the same file"},
      {"the output is the sound",
       {"--demo", "--pulse-audio", "@/sound.mkv", "-o", "@/sound.mkv"},
       kUsage,
       "the sound @/sound.mkv and the output @/sound.mkv are the same file"},
      {"a sound that is no sound",
       {"--demo", "--pulse-audio", "@/in.png", "-o", "@/out.png"},
       kFailure,
       "@/in.png"},
      {"the input's sound of a still",
       {"@/in.png", "--pulse-audio", "input", "-o", "@/out.png"},
       kUsage,
       "--pulse-audio input: the input @/in.png holds no sound"},
      {"a pulse range beyond the pulse level's",
       {"--demo", "--pulse-audio", "@/sound.mkv", "--pulse-range", "0,20000", "-o", "@/o.png"},
       kUsage,
       "--pulse-range 0,20000: 20000 is outside the pulse level's valid range -10000 to 10000"},
      {"a codec the container does not hold",
       {"--demo", "--codec", "prores", "-o", "@/out.mp4"},
       kUsage,
       "cannot write @/out.mp4: a .mp4 file holds no ProRes 4444 video"},
      // The input's own sound, refused before a frame is rendered where the muxer would
      // refuse it, naming the containers that take it.
      {"FLAC sound into QuickTime",
       {"@/flac.mkv", "-o", "@/out.mov"},
       kUsage,
       "cannot copy the sound of the input into @/out.mov: a .mov file holds no flac sound, "
       "which is what @/flac.mkv has; a .mkv file holds it"},
      {"FLAC sound into MP4",
       {"@/flac.mkv", "-o", "@/out.mp4"},
       kUsage,
       "cannot copy the sound of the input into @/out.mp4: a .mp4 file holds no flac sound, "
       "which is what @/flac.mkv has; a .mkv file holds it"},
      {"Opus sound into QuickTime",
       {"@/opus.mkv", "-o", "@/out.mov"},
       kUsage,
       "cannot copy the sound of the input into @/out.mov: a .mov file holds no opus sound, "
       "which is what @/opus.mkv has; a .mkv or .mp4 file holds it"},
      {"an unknown codec",
       {"--demo", "--codec", "vp9", "-o", "@/out.mov"},
       kUsage,
       "unknown codec \"vp9\" (h264, prores, ffv1)"},
      {"H.264 of an odd size",
       {"--demo=33x20", "-o", "@/out.mp4"},
       kUsage,
       "H.264 at 4:2:0 needs an even width and height, not 33x20"},
      {"a codec for images",
       {"--demo", "--codec", "h264", "-o", "@/out.png"},
       kUsage,
       "--codec h264 applies to a video output, not to @/out.png"},
      {"image settings for a video",
       {"--demo", "--compression", "9", "-o", "@/out.mov"},
       kUsage,
       "--compression applies to image files, not to the video @/out.mov"},
      {"a compression the format has not",
       {"--demo", "--compression", "piz", "-o", "@/out.tif"},
       kUsage,
       "--compression piz: TIFF takes none, lzw, zip, packbits"},
      {"a compression of a format without",
       {"--demo", "--compression", "rle", "-o", "@/out.bmp"},
       kUsage,
       "--compression rle: it applies to PNG, TIFF and OpenEXR frames, not to BMP frames"},
      {"a data type for PNG",
       {"--demo", "--data-type", "half", "-o", "@/out.png"},
       kUsage,
       "--data-type half: it applies to OpenEXR frames, not to PNG frames"},
      {"a JPEG quality for PNG",
       {"--demo", "--jpeg-quality", "80", "-o", "@/out.png"},
       kUsage,
       "--jpeg-quality 80: it applies to JPEG frames, not to PNG frames"},
      {"a PNG level out of range",
       {"--demo", "--compression", "10", "-o", "@/out.png"},
       kUsage,
       "--compression 10: PNG takes a level from 0 (none) to 9"},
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

// A small photograph-like image: smooth colour and a little texture, so that its
// compressed forms have real data to lose.
void WriteImageFixture(const std::string& path, int w, int h) {
  OIIO::ImageBuf image(OIIO::ImageSpec(w, h, 3, OIIO::TypeDesc::UINT8));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float px[3] = {float(x) / w, float(y) / h, float((x * 7 + y * 13) % 32) / 31};
      image.setpixel(x, y, px);
    }
  }
  ASSERT_TRUE(image.write(path)) << image.geterror();
}

// The first `keep` bytes of `from`, as `to`.
void WriteCut(const std::string& from, const std::string& to, size_t keep) {
  WriteFile(to, ReadFile(from).substr(0, keep));
}

// The fixtures some cases need, made in a fresh folder.
void MakeFixtures(const ScratchDir& dir) {
  WriteFile(dir / "garbage.png", "this is not a PNG file\n");
  CopyFile(UNDULOR_MODULE_PATH, dir / "Lone.so");
  CopyFile(UNDULOR_MODULE_PATH, dir / "Broken.so");
  WriteFile(dir / "Broken.pipl", std::string("\x01\x00\x00\x00\x00\x00\xff\xff\xff\x7f", 10));
  WriteFile(dir / "Text.so", "not a module, though it has a resource beside it\n");
  CopyFile(dir / "Broken.pipl", dir / "Text.pipl");
  WriteCut(UNDULOR_MODULE_PATH, dir / "Short.so", 20000);
  WriteFile(dir / "Undulor.aex", std::string("MZ\x90\0\3\0\0\0\4\0\0\0\xff\xff\0\0", 16));
  const std::string module = UNDULOR_MODULE_PATH;
  CopyFile(module.substr(0, module.rfind('.')) + ".pipl", dir / "Short.pipl");

  WriteImageFixture(dir / "in.png", 32, 24);
  WriteImageFixture(dir / "plate.1001.png", 16, 8);
  WriteImageFixture(dir / "plate.1002.png", 16, 8);
  WriteImageFixture(dir / "late.10000000.png", 16, 8);
  WriteImageFixture(dir / "late.10000001.png", 16, 8);
  undulor_render::WriteSound(dir / "sound.mkv", std::vector<float>(4800, 0.25f), 1, 48000);
  std::filesystem::create_directory(dir / "sub");
  for (const char* fifo : {"fifo.png", "fifo.mov"})
    ASSERT_EQ(mkfifo((dir / fifo).c_str(), 0600), 0);
  std::filesystem::create_symlink(dir / "in.png", dir / "link.png");
  WriteImageFixture(dir / "whole.jpg", 64, 48);
  WriteCut(dir / "whole.jpg", dir / "truncated.jpg", ReadFile(dir / "whole.jpg").size() / 2);
  std::filesystem::remove(dir / "whole.jpg");
  // A damaged byte in the middle of the image data: its block's checksum fails.
  std::string png = ReadFile(dir / "in.png");
  png[png.size() / 2] = static_cast<char>(png[png.size() / 2] ^ 0xff);
  WriteFile(dir / "damaged.png", png);
}

// Clips made by the ffmpeg command line, only for the cases that name them: a second of
// a small picture with a tone in the sound's codec.
void MakeMediaFixtures(const ScratchDir& dir, const std::vector<std::string>& args) {
  const struct {
    const char* name;
    const char* sound_codec;
  } clips[] = {{"flac.mkv", "flac"}, {"opus.mkv", "libopus"}};
  for (const auto& clip : clips) {
    if (std::find(args.begin(), args.end(), "@/" + std::string(clip.name)) == args.end()) continue;
    footage_test::RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x48:r=30:d=1", "-f", "lavfi", "-i",
                             "sine=d=1", "-c:v", "ffv1", "-c:a", clip.sound_codec,
                             dir / clip.name});
  }
}

class BadInputCase : public testing::TestWithParam<Case> {};

TEST_P(BadInputCase, OneLineOnStandardErrorTheRightStatusAndNoOutputLeft) {
  const Case& c = GetParam();
  ScratchDir dir;
  MakeFixtures(dir);
  MakeMediaFixtures(dir, c.args);
  const std::vector<std::string> before = dir.List();
  std::vector<std::string> args;
  for (const std::string& a : c.args) args.push_back(Expand(a, dir.path()));

  const ToolRun run = RunTool(args);
  EXPECT_FALSE(run.crashed) << run.err;
  EXPECT_EQ(run.status, c.status) << run.err;
  std::string ours = run.err;
  if (c.library_line) {
    EXPECT_EQ(ours.rfind(c.library_line, 0), 0u) << run.err;
    ours.erase(0, ours.find('\n') + 1);
  }
  EXPECT_EQ(ours.rfind("undulor-render: ", 0), 0u) << run.err;
  EXPECT_EQ(std::count(ours.begin(), ours.end(), '\n'), 1) << run.err;
  EXPECT_NE(ours.find(Expand(c.message, dir.path())), std::string::npos) << run.err;
  EXPECT_EQ(dir.List(), before) << "a file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Cases, BadInputCase, testing::ValuesIn(Cases()),
                         [](const auto& p) { return TestName(p.param.name); });

// A frame that cannot be renamed into place, after one that could: the first frame
// stays, the failing one leaves neither its name nor its temporary file. Frames after it
// may have been written on other threads meanwhile; each that is there is whole.
TEST(BadInput, AFailedWriteMidSequenceLeavesOnlyTheFramesWrittenWhole) {
  ScratchDir dir;
  std::filesystem::create_directory(dir / "f_1.png");
  const ToolRun run =
      RunTool({"--demo=32x24", "--frames", "0-2", "-q", "-o", dir / "f_#.png"});
  EXPECT_EQ(run.status, kFailure) << run.err;
  EXPECT_NE(run.err.find("cannot write " + dir / "f_1.png"), std::string::npos) << run.err;
  std::vector<std::string> names = dir.List();
  if (names.size() == 3) {
    EXPECT_EQ(names.back(), "f_2.png");
    OIIO::ImageBuf last(dir / "f_2.png");
    EXPECT_TRUE(last.read()) << last.geterror();
    names.pop_back();
  }
  EXPECT_EQ(names, (std::vector<std::string>{"f_0.png", "f_1.png"}));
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

// Footage read a frame at a time: sequence names, sequences found on disk and read back
// as written, missing frames, and a still that stays a still.
#include "tools/undulor_render/footage/footage.h"

#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "media_fixtures.h"
#include "run_tool.h"
#include "tools/undulor_render/common/tool_error.h"
#include "tools/undulor_render/footage/frame_field.h"
#include "tools/undulor_render/footage/image_io.h"
#include "tools/undulor_render/footage/image_sequence.h"
#include "tools/undulor_render/output/image_writer.h"
#include "tools/undulor_render/plan/render_plan.h"
#include "tools/undulor_render/run/layer_source.h"

namespace {

using footage_test::MaxDifference;
using footage_test::PatternFrame;
using footage_test::PatternImage;
using render_tool_test::ScratchDir;
using undulor_render::FindFrameField;
using undulor_render::FootageKind;
using undulor_render::OpenFootage;
using undulor_render::ToolError;

// The message of the failure `f` throws; empty when it throws none.
template <class F>
std::string FailureOf(F&& f) {
  // A ToolError alone counts as a failure here. Another exception passes through and fails the
  // test, and an empty string tells the callers that the call went through.
  try {
    f();
  } catch (const ToolError& e) {
    return e.what();
  }
  return "";
}

TEST(FrameField, NamesWithAFieldAndTheFramesTheyStandFor) {
  struct Case {
    const char* name;
    long long frame;
    const char* expected;  // nullptr: no field
  };
  // The run of hashes sets a least width, not a fixed one: 7 is padded to 0007, while 12345 keeps
  // its five digits. A percent sign with no d after it, as in 100%.png, makes no field.
  const Case cases[] = {
      {"plate.####.exr", 1001, "plate.1001.exr"},
      {"plate.####.exr", 7, "plate.0007.exr"},
      {"plate.####.exr", 12345, "plate.12345.exr"},
      {"plate.%04d.exr", 42, "plate.0042.exr"},
      {"shot/plate_%d.png", 5, "shot/plate_5.png"},
      {"#.tif", 3, "3.tif"},
      {"plate.exr", 0, nullptr},
      {"100%.png", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto field = FindFrameField(c.name);
    // An ASSERT, because a field found where none is expected would otherwise go on to FrameOf
    // with a null name.
    ASSERT_EQ(field.has_value(), c.expected != nullptr);
    if (!field) continue;
    EXPECT_EQ(field->NameOf(c.frame), c.expected);
    // FrameOf must undo NameOf exactly: the name built for a frame leads back to that same number.
    EXPECT_EQ(field->FrameOf(c.expected), c.frame);
  }
}

TEST(FrameField, OnlyTheCanonicalNameOfAFrameBelongsToTheSequence) {
  const auto field = FindFrameField("plate.####.exr");
  ASSERT_TRUE(field);
  // The first name has five digits where 1001 needs four, and the second has three where the
  // padding would give 0101, so NameOf makes neither. The others have a letter among the digits,
  // no digits, text after the extension, or another stem.
  for (const char* other : {"plate.01001.exr", "plate.101.exr", "plate.1a01.exr", "plate..exr",
                            "plate.1001.exr.bak", "other.1001.exr"}) {
    EXPECT_FALSE(field->FrameOf(other)) << other;
  }
  // Two fields give the same empty result as no field at all. The flag is what lets a caller tell
  // the two apart.
  bool several = false;
  EXPECT_FALSE(FindFrameField("a.##.b.##.exr", &several));
  EXPECT_TRUE(several);
}

// Each sequence written frame by frame with the renderer's own writer, then read back.
struct SequenceCase {
  const char* description;
  const char* pattern;
  OIIO::TypeDesc type;
  int bits;  // as read
  bool alpha;
  float tolerance;  // of the file's channel type
};

class SequenceRoundTrip : public testing::TestWithParam<SequenceCase> {};

TEST_P(SequenceRoundTrip, EachFrameReadsBackAsWritten) {
  const SequenceCase& c = GetParam();
  ScratchDir dir;
  const int width = 48, height = 27, first = 1001, count = 4;
  const auto field = FindFrameField(dir / c.pattern);
  ASSERT_TRUE(field);
  for (int i = 0; i < count; ++i) {
    // The file number and the picture number differ: file 1001 holds picture 0 and file 1004 holds
    // picture 3. The reads below use the same pairing.
    footage_test::WritePattern(field->NameOf(first + i), width, height, i, c.alpha, c.type);
  }
  const auto footage = OpenFootage(dir / c.pattern);
  const auto& info = footage->info();
  EXPECT_EQ(info.kind, FootageKind::kSequence);
  EXPECT_EQ(info.first_frame, first);
  EXPECT_EQ(info.frame_count, count);
  EXPECT_EQ(info.width, width);
  EXPECT_EQ(info.height, height);
  // This is the depth the reader reports, not the one stored: the half EXR row expects 32.
  EXPECT_EQ(info.bits, c.bits);
  EXPECT_EQ(info.has_alpha, c.alpha);
  // Out of order too: a reader may be asked again for a frame it has passed.
  for (int i : {0, 1, 3, 2, 0}) {
    const undulor_render::InputImage image = footage->ReadFrame(first + i);
    // A tolerance of 1e-6 is far below one 8-bit step (1/255, about 0.004), so the PNG row allows
    // no slip of even one level. Half floats between 0.5 and 1 lie about 0.0005 apart, hence the
    // wider 1e-3 for that row.
    EXPECT_LE(MaxDifference(image.rgba, PatternFrame(width, height, i, c.alpha)), c.tolerance)
        << "frame " << first + i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SequenceRoundTrip,
    testing::Values(
        SequenceCase{"8-bit PNG with alpha", "plate.####.png", OIIO::TypeDesc::UINT8, 8, true, 1e-6f},
        SequenceCase{"16-bit TIFF", "plate.%04d.tif", OIIO::TypeDesc::UINT16, 16, false, 1e-6f},
        // Stored multiplied by alpha and divided again on reading: a float's rounding.
        SequenceCase{"float EXR with alpha", "plate.####.exr", OIIO::TypeDesc::FLOAT, 32, true, 1e-6f},
        SequenceCase{"half EXR", "plate_#.exr", OIIO::TypeDesc::HALF, 32, false, 1e-3f}),
    [](const testing::TestParamInfo<SequenceCase>& param) {
      // Test names may hold letters, digits and underscores, so the descriptions, with their
      // spaces and hyphens, can't be used as they are.
      return render_tool_test::TestName(param.param.description);
    });

// Each test gets a fresh fixture, and so its own folder with the five plates. A test that needs a
// gap or an odd frame changes the folder first and opens the footage afterwards.
class Sequence : public testing::Test {
 protected:
  // Frames 1001 to 1005 of a small 8-bit sequence.
  void SetUp() override {
    for (int f = 1001; f <= 1005; ++f) Write(f, 16, 9);
  }
  // Every plate holds the same picture, so these tests tell frames apart by name, presence and
  // size, not by pixels.
  void Write(long long frame, int width, int height) {
    undulor_render::WriteImage(Path(frame), PatternImage(width, height, 0, false), 8);
  }
  std::string Path(long long frame) const {
    // The result is used unchecked, so Pattern must keep exactly one frame field.
    return FindFrameField(Pattern())->NameOf(frame);
  }
  std::string Pattern() const { return dir / "plate.####.png"; }

  ScratchDir dir;
};

TEST_F(Sequence, AMissingFrameIsAnErrorThatNamesIt) {
  std::filesystem::remove(Path(1003));
  const auto footage = OpenFootage(Pattern());
  // The count runs from the first number to the last, 1005 - 1001 + 1 = 5, though four files are
  // left. Opening the sequence doesn't fail on the gap.
  EXPECT_EQ(footage->info().frame_count, 5);  // the gap is inside the sequence
  const std::string missing = "frame 1003 is missing (" + Path(1003) + ")";
  // Checking a range ahead and reading the frame directly must both report the gap, with the same
  // text.
  EXPECT_NE(FailureOf([&] { footage->CheckFrames(1001, 1005); }).find(missing), std::string::npos);
  EXPECT_NE(FailureOf([&] { footage->ReadFrame(1003); }).find(missing), std::string::npos);
  // Frames either side of the gap are all there.
  EXPECT_EQ(FailureOf([&] { footage->CheckFrames(1001, 1002); }), "");
  // This range starts right after the gap, as the one before it ends right before it, so a check
  // that strayed by one frame would report 1003.
  EXPECT_EQ(FailureOf([&] { footage->CheckFrames(1004, 1005); }), "");
  EXPECT_EQ(FailureOf([&] { footage->ReadFrame(1004); }), "");
}

TEST_F(Sequence, FramesOutsideItAndFramesOfAnotherSizeAreErrors) {
  // The odd plate extends the sequence to 1006, and opening still succeeds. Its size is refused
  // when that frame is read, against the 16x9 of the others.
  Write(1006, 8, 8);
  const auto footage = OpenFootage(Pattern());
  EXPECT_NE(FailureOf([&] { footage->ReadFrame(1000); }).find("has no frame 1000 (frames 1001-1006)"),
            std::string::npos);
  EXPECT_NE(FailureOf([&] { footage->ReadFrame(1006); }).find(Path(1006) + " is 8x8, not 16x9"),
            std::string::npos);
}

TEST_F(Sequence, APatternNoFileMatchesIsAnErrorNamingIt) {
  const std::string pattern = dir / "other.####.png";
  // The folder exists and holds plates of another name, so it can be listed but nothing in it
  // matches.
  EXPECT_EQ(FailureOf([&] { OpenFootage(pattern); }),
            "input " + pattern + ": no file of the sequence exists");
  // The folder itself doesn't exist here, which has to give a different message from a folder
  // without matching files.
  const std::string nowhere = dir / "none/plate.####.png";
  EXPECT_NE(FailureOf([&] { OpenFootage(nowhere); }).find("input " + nowhere + ": cannot list folder"),
            std::string::npos);
}

TEST(Still, IsOneFrameReadTheSameAtEveryFrameWithItsHeaderInfo) {
  ScratchDir dir;
  const std::string path = dir / "card.exr";
  // OpenEXR's convention: colour multiplied by alpha.
  OIIO::ImageBuf image = OIIO::ImageBufAlgo::premult(PatternImage(20, 10, 2, true));
  image.specmod().attribute("PixelAspectRatio", 2.0f);
  const int fps[2] = {25, 1};
  image.specmod().attribute("FramesPerSecond", OIIO::TypeRational, fps);
  ASSERT_TRUE(image.write(path, OIIO::TypeDesc::HALF));
  const auto footage = OpenFootage(path);
  const auto& info = footage->info();
  EXPECT_EQ(info.kind, FootageKind::kStill);
  EXPECT_EQ(info.frame_count, 1);
  EXPECT_EQ(info.pixel_aspect.num, 2u);
  EXPECT_EQ(info.pixel_aspect.den, 1u);
  EXPECT_EQ(info.bits, 32);
  EXPECT_TRUE(info.has_alpha);
  // A still takes any of these frame numbers, though its count is 1; a sequence refuses a number
  // outside its range.
  for (long long f : {0, 17, 1001}) {
    EXPECT_LE(MaxDifference(footage->ReadFrame(f).rgba, PatternFrame(20, 10, 2, true)), 1e-3f);
  }
}

// An OpenEXR file whose pixels are not its whole frame: a render cropped to what it drew,
// or one with pixels outside the frame (overscan). The frame is the display window; the
// pixels sit where the file puts them, and where it has none the layer is transparent.
TEST(Still, IsItsDisplayWindowWithItsPixelsWhereTheFilePutsThem) {
  struct Case {
    const char* what;
    int x, y, width, height;  // the data window, in the display window's coordinates
    bool alpha;               // the file has an alpha channel
    // This can be true for a file without alpha: where its pixels leave part of the frame bare,
    // the bare part needs an alpha of 0.
    bool reads_alpha;
  };
  // The overscan pixels span x -3 to 22 and y -2 to 11, which covers the whole 20x10 frame, so the
  // layer stays opaque. The last case covers just x 12 to 19 and y 0 to 4 of the frame.
  const Case cases[] = {
      {"cropped to what it drew, no alpha", 5, 2, 8, 6, false, true},
      {"cropped, with alpha", 0, 3, 20, 4, true, true},
      {"overscan, no alpha", -3, -2, 26, 14, false, false},
      {"one corner outside", 12, -4, 12, 9, false, true},
  };
  // The display window starts away from zero, so a reader that took the file's coordinates as
  // frame coordinates would put the pixels in the wrong place.
  const int frame_w = 20, frame_h = 10, display_x = 100, display_y = -7;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string path = dir / "crop.exr";
    OIIO::ImageBuf pixels = PatternImage(c.width, c.height, 1, c.alpha);
    // OpenEXR's convention: colour multiplied by alpha.
    pixels =
        c.alpha ? OIIO::ImageBufAlgo::premult(pixels) : OIIO::ImageBufAlgo::channels(pixels, 3, {});
    // Taken after the alpha step, so that the channel count matches the pixels. The x and y fields
    // then place the data window and the full_ fields the display window: the first case starts at
    // 105, -5 in a frame that starts at 100, -7.
    OIIO::ImageSpec spec = pixels.spec();
    spec.x = display_x + c.x;
    spec.y = display_y + c.y;
    spec.full_x = display_x;
    spec.full_y = display_y;
    spec.full_width = frame_w;
    spec.full_height = frame_h;
    auto out = OIIO::ImageOutput::create(path);
    ASSERT_TRUE(out && out->open(path, spec));
    // FLOAT describes the pixels in memory; the type stored in the file comes from the spec.
    ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, pixels.localpixels()));
    // Closed before it is opened for reading, so that the file is complete.
    out->close();

    const auto footage = OpenFootage(path);
    EXPECT_EQ(footage->info().width, frame_w);
    EXPECT_EQ(footage->info().height, frame_h);
    EXPECT_EQ(footage->info().has_alpha, c.reads_alpha);
    const auto image = footage->ReadFrame(0);
    // The loop below indexes the buffer by the frame's size, so a smaller image must stop the test
    // here rather than be read past its end.
    ASSERT_EQ(image.rgba.spec().width, frame_w);
    ASSERT_EQ(image.rgba.spec().height, frame_h);
    EXPECT_EQ(image.has_alpha, c.reads_alpha);
    const std::vector<float> expected = PatternFrame(c.width, c.height, 1, c.alpha);
    const float* got = static_cast<const float*>(image.rgba.localpixels());
    for (int y = 0; y < frame_h; ++y) {
      for (int x = 0; x < frame_w; ++x) {
        // From frame pixel to file pixel: in the first case frame pixel 5,2 is file pixel 0,0, and
        // in the overscan case frame pixel 0,0 is file pixel 3,2. Outside the data window all four
        // channels must be 0.
        const int u = x - c.x, v = y - c.y;
        const bool inside = u >= 0 && u < c.width && v >= 0 && v < c.height;
        const float* p = &got[(size_t(y) * frame_w + x) * 4];
        for (int k = 0; k < 4; ++k) {
          const float want = inside ? expected[(size_t(v) * c.width + u) * 4 + k] : 0.0f;
          ASSERT_NEAR(p[k], want, 1e-5f) << "pixel " << x << "," << y << " channel " << k;
        }
      }
    }
  }
}

TEST(SequenceInfo, TheRateIsTheFirstFramesTag) {
  ScratchDir dir;
  OIIO::ImageBuf image = PatternImage(8, 8, 0, false);
  // The rate is a pair of integers, numerator first. 24000/1001 is about 23.976, and both numbers
  // must come back exactly, not as a rounded decimal.
  const int fps[2] = {24000, 1001};
  image.specmod().attribute("FramesPerSecond", OIIO::TypeRational, fps);
  ASSERT_TRUE(image.write(dir / "s.0001.exr", OIIO::TypeDesc::HALF));
  const auto footage = OpenFootage(dir / "s.####.exr");
  ASSERT_TRUE(footage->info().frame_rate);
  EXPECT_EQ(footage->info().frame_rate->num, 24000u);
  EXPECT_EQ(footage->info().frame_rate->den, 1001u);
}

TEST(Footage, ANameTellsTheKind) {
  for (const char* video : {"a.mov", "b.MP4", "c.mkv", "d/e.avi", "f.webm"}) {
    EXPECT_TRUE(undulor_render::IsVideoName(video)) << video;
  }
  // The extension of the last path component decides: a bare "mov" has none, and a folder called
  // x.mov doesn't make y.tif a video.
  for (const char* image : {"a.exr", "b.png", "mov", "x.mov/y.tif", "plate.####.exr"}) {
    EXPECT_FALSE(undulor_render::IsVideoName(image)) << image;
  }
  EXPECT_NE(FailureOf([] { OpenFootage("a.##.b.##.exr"); }).find("more than one frame field"),
            std::string::npos);
}

TEST(Footage, AFileNamedWithAHashIsAStill) {
  ScratchDir dir;
  // The name is also a valid pattern, one that would stand for files such as take12.png. A file
  // that exists under the literal name takes precedence.
  footage_test::WritePattern(dir / "take#2.png", 4, 4, 0, false, OIIO::TypeDesc::UINT8);
  EXPECT_EQ(OpenFootage(dir / "take#2.png")->info().kind, FootageKind::kStill);
}

}  // namespace

namespace {

// The tests compare this number for equality; its value alone means nothing to them.
uint64_t GenerationOf(const hostsim::World& world) {
  return hostsim::InfoOf(world.get())->generation.load();
}

// The host's work on its input world (the area sampler's table) is redone for a world
// it has not seen, or one marked changed: a still's world is made once for the whole
// render, footage's anew each frame (a world used again is marked changed), at the
// frames' size.
TEST(LayerSource, AStillIsPutInTheHostsWorldOnceAndFootageOnceAFrame) {
  ScratchDir dir;
  for (int f = 1; f <= 3; ++f) {
    footage_test::WritePattern(dir / ("s." + std::to_string(f) + ".png"), 32, 18, f, false,
                               OIIO::TypeDesc::UINT8);
  }
  // The layer is 32x18 like the footage but the frames are 16x9, so the checks on width and height
  // show which size the world was made at.
  undulor_render::RenderPlan plan;
  plan.layer_width = 32;
  plan.layer_height = 18;
  plan.width = 16;
  plan.height = 9;
  plan.depth = hostsim::Depth::k16;
  const std::vector<long long> frames = {1, 2, 3};

  const auto still = OpenFootage(dir / "s.2.png");
  plan.footage = FootageKind::kStill;
  undulor_render::LayerSource once(*still, plan, frames);
  // The first of three calls, one for each entry in the frame list; the loop below makes the other
  // two.
  const hostsim::World* world = &once.Next();
  const uint64_t generation = GenerationOf(*world);
  EXPECT_EQ(world->width(), 16);
  EXPECT_EQ(world->depth(), hostsim::Depth::k16);
  for (int i = 0; i < 2; ++i) {
    // The address alone isn't enough: a world refilled in place keeps its address, and a raised
    // generation would make the host redo its work.
    EXPECT_EQ(&once.Next(), world);
    EXPECT_EQ(GenerationOf(*world), generation) << "a still's world marked changed";
  }

  const auto sequence = OpenFootage(dir / "s.#.png");
  plan.footage = FootageKind::kSequence;
  undulor_render::LayerSource each(*sequence, plan, frames);
  // Either a new address or a new generation makes a new pair, so a world may be reused as long as
  // it is marked changed. A repeated pair means the host would take the frame for one it has
  // already seen.
  std::set<std::pair<const PF_EffectWorld*, uint64_t>> seen;
  for (long long f : frames) {
    // Next takes no frame number and is called once per listed frame; f serves just to name the
    // frame in a failure.
    const hostsim::World& w = each.Next();
    EXPECT_TRUE(seen.emplace(w.get(), GenerationOf(w)).second)
        << "frame " << f << ": the last frame's world, not marked changed";
    EXPECT_EQ(w.height(), 9);
  }
}

}  // namespace

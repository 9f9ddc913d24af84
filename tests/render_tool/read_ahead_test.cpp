// Frames read ahead of the renderer on other threads: handed over in order as a direct
// read gives them, no more than the window read and waiting, and a failure thrown at the
// frame it belongs to. Named Thread... so that the ThreadSanitizer build runs them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "media_fixtures.h"
#include "run_tool.h"
#include "tools/undulor_render/common/tool_error.h"
#include "tools/undulor_render/footage/footage.h"
#include "tools/undulor_render/output/video_writer.h"
#include "tools/undulor_render/run/read_ahead.h"

namespace {

using footage_test::MaxDifference;
using footage_test::PatternFrame;
using render_tool_test::ScratchDir;
using undulor_render::Footage;
using undulor_render::InputImage;
using undulor_render::ReadAhead;
using undulor_render::ReadAheadLimits;

// Footage whose frame f is a 1x1 image of value f, that counts the frames it has read.
class CountingFootage : public Footage {
 public:
  explicit CountingFootage(long long fail_at = -1) : fail_at_(fail_at) {
    info_.width = info_.height = 1;
    info_.frame_count = 1000;
  }
  InputImage ReadFrame(long long frame) override {
    ++reads;
    if (frame == fail_at_) throw undulor_render::Failure("frame " + std::to_string(frame) + " is bad");
    InputImage image;
    image.rgba.reset(OIIO::ImageSpec(1, 1, 4, OIIO::TypeDesc::FLOAT));
    static_cast<float*>(image.rgba.localpixels())[0] = float(frame);
    return image;
  }
  bool concurrent_reads() const override { return true; }

  std::atomic<int> reads{0};

 private:
  long long fail_at_;
};

float ValueOf(const InputImage& image) { return static_cast<const float*>(image.rgba.localpixels())[0]; }

// The reads once the readers have had their chance: waits, ten seconds at most, until
// `reads` reaches `expected`, then a while longer, so that a read beyond it shows. A
// loaded machine (or a sanitizer) may start the readers late, never early.
int SettledReads(const std::atomic<int>& reads, int expected) {
  for (int i = 0; i < 1000 && reads.load() < expected; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return reads.load();
}

// Each read ahead compared with a direct read of the same frame, in an order with
// repeats and steps back.
void ExpectSameFrames(const std::string& input, const std::vector<long long>& frames,
                      unsigned readers) {
  const auto direct = undulor_render::OpenFootage(input);
  const auto footage = undulor_render::OpenFootage(input);
  ReadAhead ahead(*footage, frames, ReadAheadLimits{4, 0});
  EXPECT_EQ(ahead.threads(), readers);
  for (long long f : frames) {
    ASSERT_TRUE(ahead.more());
    const InputImage got = ahead.Next();
    const InputImage expected = direct->ReadFrame(f);
    const size_t values = size_t(got.rgba.spec().width) * size_t(got.rgba.spec().height) * 4;
    ASSERT_EQ(expected.rgba.spec().width, got.rgba.spec().width);
    EXPECT_EQ(MaxDifference(static_cast<const float*>(got.rgba.localpixels()),
                            static_cast<const float*>(expected.rgba.localpixels()), values),
              0.0f)
        << "frame " << f;
  }
  EXPECT_FALSE(ahead.more());
}

TEST(ThreadedReadAhead, ASequenceIsReadOnSeveralThreadsAndHandedOverInOrder) {
  ScratchDir dir;
  for (int f = 1; f <= 6; ++f) {
    footage_test::WritePattern(dir / ("p." + std::to_string(f) + ".png"), 24, 16, f, true,
                               OIIO::TypeDesc::UINT8);
  }
  ExpectSameFrames(dir / "p.#.png", {3, 1, 2, 2, 6, 5, 4}, 4);
}

// Decoded in order, one frame at a time, and converted on several readers at once. Not
// under ThreadSanitizer: FFmpeg, built without it, hands pictures between its decoder
// threads with atomics of its own, which the sanitizer cannot see.
TEST(ReadAheadOfVideo, AVideoIsDecodedInOrderConvertedOnSeveralThreadsAndHandedOverInOrder) {
  ScratchDir dir;
  undulor_render::VideoSettings s;
  s.width = 24;
  s.height = 16;
  s.codec = undulor_render::VideoCodec::kFfv1;
  undulor_render::VideoWriter writer(dir / "v.mkv", s);
  for (int i = 0; i < 7; ++i) writer.WriteFrame(PatternFrame(24, 16, i, false).data());
  writer.Finish();
  ExpectSameFrames(dir / "v.mkv", {0, 1, 2, 6, 3, 3, 0}, 4);
}

TEST(ThreadedReadAhead, NoMoreThanTheWindowIsReadAheadOfTheTaker) {
  CountingFootage footage;
  std::vector<long long> frames(50);
  for (size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<long long>(i);
  ReadAhead ahead(footage, frames, ReadAheadLimits{3, 5});
  EXPECT_EQ(SettledReads(footage.reads, 5), 5);
  for (int taken = 1; taken <= 10; ++taken) {
    EXPECT_EQ(ValueOf(ahead.Next()), float(taken - 1));
    EXPECT_LE(footage.reads.load(), taken + 5);
  }
  EXPECT_EQ(SettledReads(footage.reads, 15), 15);
}

TEST(ThreadedReadAhead, AFailureIsThrownAtItsFrameAndNothingPastTheWindowIsRead) {
  CountingFootage footage(/*fail_at=*/4);
  ReadAhead ahead(footage, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, ReadAheadLimits{2, 3});
  for (int f = 0; f < 4; ++f) EXPECT_EQ(ValueOf(ahead.Next()), float(f));
  for (int again = 0; again < 2; ++again) {
    try {
      ahead.Next();
      ADD_FAILURE() << "no failure";
    } catch (const undulor_render::ToolError& e) {
      EXPECT_EQ(std::string(e.what()), "frame 4 is bad");
    }
  }
  EXPECT_FALSE(ahead.more());
  EXPECT_LE(SettledReads(footage.reads, 0), 4 + 3);
}

TEST(ThreadedReadAhead, LetGoBeforeTheEndItStopsItsReaders) {
  CountingFootage footage;
  std::vector<long long> frames(100, 7);
  {
    ReadAhead ahead(footage, frames, ReadAheadLimits{4, 2});
    EXPECT_EQ(ValueOf(ahead.Next()), 7.0f);
  }
  const int reads = footage.reads.load();
  EXPECT_LE(reads, 1 + 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(footage.reads.load(), reads);  // no reader is left running
}

}  // namespace

// The pool that writes finished frames on other threads: every frame written, the same
// files as one thread writes, memory bounded, and failures carried back to the caller.
// Named Thread... so that the ThreadSanitizer build runs them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "media_fixtures.h"
#include "run_tool.h"
#include "tools/undulor_render/common/tool_error.h"
#include "tools/undulor_render/footage/image_io.h"
#include "tools/undulor_render/output/image_writer.h"
#include "tools/undulor_render/run/frame_writer.h"

namespace {

using render_tool_test::ReadFile;
using render_tool_test::ScratchDir;
using undulor_render::FrameWriter;
using undulor_render::FrameWriterLimits;

// A frame's pixels that count how many frames are alive at once.
class CountedFrame {
 public:
  CountedFrame(std::atomic<int>& alive, std::atomic<int>& most) : alive_(&alive) {
    const int now = ++alive;
    int seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
  }
  CountedFrame(CountedFrame&& other) noexcept : alive_(other.alive_) { other.alive_ = nullptr; }
  CountedFrame(const CountedFrame&) = delete;
  CountedFrame& operator=(const CountedFrame&) = delete;
  ~CountedFrame() {
    if (alive_) --*alive_;
  }

 private:
  std::atomic<int>* alive_;
};

TEST(ThreadedFrameWriter, WritesTheSameFilesAsOneThreadDoes) {
  ScratchDir serial, parallel;
  const int frames = 24;
  for (int i = 0; i < frames; ++i) {
    undulor_render::WriteImage(serial / (std::to_string(i) + ".png"),
                               footage_test::PatternImage(96, 54, i, true), 8);
  }
  FrameWriter writer(FrameWriterLimits{4, 0, size_t(1) << 30});
  EXPECT_EQ(writer.threads(), 4u);
  for (int i = 0; i < frames; ++i) {
    OIIO::ImageBuf image = footage_test::PatternImage(96, 54, i, true);
    const std::string path = parallel / (std::to_string(i) + ".png");
    writer.Submit(i, 96 * 54 * 16, [image = std::move(image), path] {
      undulor_render::WriteImage(path, image, 8);
    });
  }
  const undulor_render::FrameWriterStats stats = writer.Finish();
  EXPECT_EQ(stats.frames, frames);
  EXPECT_EQ(writer.written(), frames);
  EXPECT_GT(stats.busy_seconds, 0.0);
  ASSERT_EQ(parallel.List(), serial.List());
  for (const std::string& name : serial.List()) {
    EXPECT_EQ(ReadFile(parallel / name), ReadFile(serial / name)) << name;
  }
}

TEST(ThreadedFrameWriter, FramesInMemoryStayWithinTheLimits) {
  struct Case {
    FrameWriterLimits limits;
    size_t bytes;  // each frame's
    int most;      // frames alive at once, at most: queued, in flight, or being made
  };
  for (const Case& c : {Case{{3, 5, size_t(1) << 30}, 100, 5 + 1},
                        Case{{8, 0, 250}, 100, 2 + 1},
                        Case{{2, 4, 10}, 100, 1 + 1}}) {  // a frame over the bytes still goes
    std::atomic<int> alive{0}, most{0};
    {
      FrameWriter writer(c.limits);
      for (int i = 0; i < 40; ++i) {
        CountedFrame frame(alive, most);  // the next frame exists while it waits for room
        writer.Submit(i, c.bytes, [frame = std::make_shared<CountedFrame>(std::move(frame))] {
          std::this_thread::sleep_for(std::chrono::microseconds(300));
        });
      }
      EXPECT_EQ(writer.Finish().frames, 40);
    }
    EXPECT_EQ(alive.load(), 0);
    EXPECT_LE(most.load(), c.most);
    EXPECT_GE(most.load(), 2);  // frames did overlap: the writing is not in the caller's step
  }
}

TEST(ThreadedFrameWriter, TheLowestFailedFrameIsThrownAndNoFrameStartsAfterAFailure) {
  FrameWriter writer(FrameWriterLimits{2, 4, size_t(1) << 30});
  std::mutex mutex;
  std::set<int> started;
  std::atomic<bool> release{false};
  auto job = [&](int frame, bool fail) {
    return [&, frame, fail] {
      {
        std::lock_guard<std::mutex> lock(mutex);
        started.insert(frame);
      }
      while (!release.load()) std::this_thread::yield();
      if (fail) throw undulor_render::Failure("cannot write frame " + std::to_string(frame));
    };
  };
  // Frames 7 and 3 fail together on the two threads; 8 and 9 wait behind them.
  writer.Submit(7, 1, job(7, true));
  writer.Submit(3, 1, job(3, true));
  writer.Submit(8, 1, job(8, false));
  writer.Submit(9, 1, job(9, false));
  while (true) {
    std::lock_guard<std::mutex> lock(mutex);
    if (started.size() == 2) break;
  }
  release = true;
  try {
    writer.Finish();
    ADD_FAILURE() << "no failure";
  } catch (const undulor_render::ToolError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot write frame 3");
  }
  EXPECT_EQ(started, (std::set<int>{3, 7}));
  EXPECT_EQ(writer.written(), 0);
  EXPECT_THROW(writer.Submit(10, 1, [] {}), undulor_render::ToolError);
}

TEST(ThreadedFrameWriter, AWriterLetGoUnfinishedDropsTheFramesNotStarted) {
  std::atomic<int> ran{0};
  std::atomic<bool> started{false}, release{false};
  std::thread releaser;
  {
    FrameWriter writer(FrameWriterLimits{1, 10, size_t(1) << 30});
    writer.Submit(0, 1, [&] {
      started = true;
      while (!release.load()) std::this_thread::yield();
      ++ran;
    });
    for (int i = 1; i < 6; ++i) writer.Submit(i, 1, [&] { ++ran; });
    while (!started.load()) std::this_thread::yield();
    releaser = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      release = true;
    });
  }  // the destructor waits for frame 0 alone
  releaser.join();
  EXPECT_EQ(ran.load(), 1);
}

}  // namespace

// The filter on a host's threads: one instance handed from thread to thread (frei0r lets
// one thread at a time into an instance), several instances at once as MLT's parallel
// export runs them, one pool of workers for the process, stopped at f0r_deinit.
#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "expected_frames.h"
#include "filter_library.h"

namespace frei0r_test {
namespace {

// Large enough for the host to split a frame into bands on its workers.
constexpr unsigned kW = 192, kH = 128;
constexpr const char kKeys[] = "0:0,0.12:100,0.24:-40,0.36:0h";

FrameSettings At(int frame) {
  FrameSettings s;
  s.width = kW;
  s.height = kH;
  s.units = frame * 40;
  s.pulse = hostsim::Animated({{0, 0}, {0.12, 100}, {0.24, -40}, {0.36, 0, true}});
  s.span = 0.4;
  s.center_x = 0.25;
  s.amplitude = 150;
  return s;
}

std::unique_ptr<FilterInstance> Keyed() {
  auto f = std::make_unique<FilterInstance>(Filter(), kW, kH);
  f->Set("pulse_keys", kKeys);
  f->Set("span", 0.04);
  f->Set("center_x", 0.25);
  f->Set("amplitude", 0.3);
  return f;
}

int ThreadCount() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

// One instance, each frame on a thread of its own, one after another: the recorded
// history and the host's records go with the instance.
TEST(Frei0rThreads, OneInstanceOnSeveralThreadsInTurn) {
  const std::vector<uint32_t> in = TestFrame(kW, kH);
  auto keyed = Keyed();
  FilterInstance live(Filter(), kW, kH);
  live.Set("span", 0.04);
  std::vector<hostsim::Key> recorded;
  for (int frame = 0; frame < 8; ++frame) {
    const double level = frame % 3 == 0 ? 0.25 : 0.75;
    recorded.push_back({frame * 0.04, level * 200 - 100, true});
    std::vector<uint32_t> from_keys, from_record;
    std::thread([&] {
      from_keys = keyed->Update(frame * 0.04, in);
      live.Set("pulse", level);
      from_record = live.Update(frame * 0.04, in);
    }).join();
    EXPECT_EQ(FirstDifference(ExpectedFrame(At(frame), in), from_keys), -1) << frame;
    FrameSettings s;
    s.width = kW;
    s.height = kH;
    s.units = frame * 40;
    s.span = 0.4;
    s.pulse = hostsim::Animated(recorded);
    EXPECT_EQ(FirstDifference(ExpectedFrame(s, in), from_record), -1) << frame;
  }
}

// Four render threads with an instance each, each every fourth frame, as MLT's
// real_time=-4; one destroys its instance mid-stream and goes on with a new one. They
// share one pool, which f0r_deinit stops, and a frame after f0r_init starts another.
TEST(Frei0rThreads, SeveralInstancesAtOnceShareOnePool) {
  Filter().deinit();  // no pool left from an earlier test in this process
  // A sanitizer's runtime starts a thread of its own with the first thread made.
  std::thread([] {}).join();
  const int threads_before = ThreadCount();
  constexpr int kThreads = 4, kFrames = 16;
  const std::vector<uint32_t> in = TestFrame(kW, kH);
  std::vector<std::vector<uint32_t>> expected;
  for (int frame = 0; frame < kFrames; ++frame) expected.push_back(ExpectedFrame(At(frame), in));

  std::vector<std::vector<uint32_t>> got(kFrames);
  std::atomic<int> pool_threads{0};
  std::vector<std::thread> render;
  for (int t = 0; t < kThreads; ++t) {
    render.emplace_back([&, t] {
      auto f = Keyed();
      for (int frame = t; frame < kFrames; frame += kThreads) {
        got[size_t(frame)] = f->Update(frame * 0.04, in);
        if (t == 1 && frame == 1) f = Keyed();  // the old one goes while the others render
        pool_threads = std::max(pool_threads.load(), ThreadCount() - threads_before - kThreads);
      }
    });
  }
  for (std::thread& t : render) t.join();
  for (int frame = 0; frame < kFrames; ++frame) {
    EXPECT_EQ(FirstDifference(expected[size_t(frame)], got[size_t(frame)]), -1) << frame;
  }
  // One pool: its workers are a thread a core but one (the caller works too), not one
  // set an instance.
  EXPECT_GT(pool_threads.load(), 0);
  EXPECT_LE(pool_threads.load(), int(std::thread::hardware_concurrency()));
  Filter().deinit();
  EXPECT_EQ(ThreadCount(), threads_before) << "the pool's threads outlive f0r_deinit";

  Filter().init();
  auto f = Keyed();
  EXPECT_EQ(FirstDifference(expected[5], f->Update(5 * 0.04, in)), -1) << "after f0r_init";
}

}  // namespace
}  // namespace frei0r_test

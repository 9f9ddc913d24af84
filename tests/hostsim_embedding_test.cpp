// The stand-in host as another program's plug-in layer runs it: on workers it
// is given (one pool a process shares among its hosts, or the threads of the
// program), and inside a process it must never end.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "hostsim/thread_pool.h"
#include "render_support.h"

namespace {

using namespace undulor_test;

constexpr A_long kW = 97, kH = 61;

// Runs every task on the caller's thread and counts them, as a host's own
// threads would stand in for the stand-in host's.
class CountingWorkers final : public hostsim::Workers {
 public:
  unsigned thread_count() const override { return 3; }
  void Run(size_t count, const std::function<void(size_t)> &task) override {
    for (size_t i = 0; i < count; ++i) task(i);
    tasks += count;
  }
  std::atomic<size_t> tasks{0};
};

std::unique_ptr<hostsim::Host> RippleHost(hostsim::HostSettings settings, PF_Quality quality) {
  settings.layer_width = kW;
  settings.layer_height = kH;
  settings.quality = quality;
  settings.current_time = 40;
  auto host = MakeSetUpHost(settings);
  host->SetValue(PARAM_PULSE_LEVEL, Animated({{0.0, 0.0}, {1.0, 100.0}, {1.2, -30.0}}));
  host->SetValue(PARAM_AMPLITUDE, 300.0);
  return host;
}

TEST(ThreadEmbedding, GivenWorkersRunTheBandsAndGiveTheOwnPoolsBits) {
  for (PF_Quality quality : {PF_Quality_LO, PF_Quality_HI}) {
    for (Depth depth : {Depth::k8, Depth::kFloat}) {
      World input = MakeWorld(depth, kW, kH);
      World own(depth, kW, kH), given(depth, kW, kH);
      hostsim::HostSettings settings;
      settings.threads = 4;
      ASSERT_EQ(RenderAtDepth(*RippleHost(settings, quality), input, own), PF_Err_NONE);

      auto workers = std::make_shared<CountingWorkers>();
      settings.workers = workers;
      ASSERT_EQ(RenderAtDepth(*RippleHost(settings, quality), input, given), PF_Err_NONE);
      EXPECT_GT(workers->tasks.load(), 0u);
      EXPECT_TRUE(SameWorld(own, given))
          << "quality " << quality << " depth " << hostsim::DepthBits(depth);
    }
  }
}

// Two hosts on two threads of their own share one pool, as instances of a
// plug-in do.
TEST(ThreadEmbedding, HostsSharingOnePoolRenderAtOnceAsAlone) {
  World input = MakeWorld(Depth::k8, kW, kH);
  World alone(Depth::k8, kW, kH);
  hostsim::HostSettings settings;
  settings.threads = 1;
  ASSERT_EQ(RenderAtDepth(*RippleHost(settings, PF_Quality_HI), input, alone), PF_Err_NONE);

  settings.workers = std::make_shared<hostsim::ThreadPool>(4);
  std::vector<World> outputs;
  for (int i = 0; i < 2; ++i) outputs.emplace_back(Depth::k8, kW, kH);
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (World &output : outputs) {
    threads.emplace_back([&, out = &output] {
      auto host = RippleHost(settings, PF_Quality_HI);
      for (int frame = 0; frame < 5; ++frame) {
        if (RenderAtDepth(*host, input, *out) != PF_Err_NONE) ++failures;
      }
    });
  }
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  for (const World &output : outputs) EXPECT_TRUE(SameWorld(alone, output));
}

// Inside another program a broken rule left unclaimed is printed when the host
// goes away; the program goes on.
TEST(ThreadEmbedding, InAnotherProgramAnUnclaimedBrokenRuleDoesNotEndIt) {
  hostsim::HostSettings settings;
  settings.in_process = true;
  settings.print_violations = false;
  auto host = MakeSetUpHost(settings);
  host->state().Violation("a rule broken for this test");
  testing::internal::CaptureStderr();
  host.reset();
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("unclaimed contract error: a rule broken for this test"),
            std::string::npos)
      << printed;
}

}  // namespace

// The bundle inside a host's process when things are not as they should be: instances
// rendering at once on many threads, a source the host cannot give, an abort, a host
// without a frame rate, threads or messages, bad keyframe text. Whatever happens, every
// image is released, nothing crashes, and the user is told.
#include <algorithm>
#include <thread>

#include "address_space.h"
#include "ofx_frames.h"

// Memory as glibc's allocator and the kernel's limits count it; the sanitizers' allocators
// keep what is freed a while, and their shadow memory leaves a capped address space no room.
#if defined(__GLIBC__) && !UNDULOR_OFX_SANITIZED
#define UNDULOR_OFX_MEMORY_TESTS 1
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#endif

namespace {

using namespace ofx_test;
using hostsim::Depth;

constexpr int kW = 64, kH = 40;

Picture Layer() {
  hostsim::World world(Depth::kFloat, kW, kH);
  hostsim::FillWorld(world, [](A_long x, A_long y) {
    PF_PixelFloat p = hostsim::Checker(x, y, 4);
    p.green = float(y) / kH;
    p.alpha = (x * 3 + y) % 11 == 0 ? 0.5f : 1.0f;
    return p;
  });
  return PictureOf(world);
}

// An instance rippled by two pulses a second apart.
Effect& Rippled(TestHost& host, Depth depth) {
  Effect& inst = host.CreateInstance(kOfxImageEffectContextFilter, depth);
  host.Connect(inst, Layer());
  SetKeys(inst, "pulse", {{0.0, 0.0}, {0.2, 100.0}, {0.4, 0.0}, {1.0, 0.0}, {1.2, -80.0}});
  SetValue(inst, "amplitude", 400.0);
  SetPoint(inst, "center", 25.0, 18.0);
  return inst;
}

FrameRequest At(double time) {
  FrameRequest r;
  r.time = time;
  return r;
}

bool AllZero(const OutputImage& image) {
  return std::all_of(image.pixels.begin(), image.pixels.end(),
                     [](unsigned char b) { return b == 0; });
}

size_t Count(const std::vector<Message>& messages, const std::string& type,
             const std::string& part) {
  return size_t(std::count_if(messages.begin(), messages.end(), [&](const Message& m) {
    return m.type == type && m.text.find(part) != std::string::npos;
  }));
}

// The persistent message up on the instance says `part`, as a message of `type`.
void ExpectUp(TestHost& host, Effect& inst, const std::string& type, const std::string& part) {
  const std::optional<Message> up = host.PersistentMessage(inst);
  ASSERT_TRUE(up) << "no message on the instance for " << part;
  EXPECT_EQ(up->type, type);
  EXPECT_NE(up->text.find(part), std::string::npos) << up->text;
}

// The frames 10 to 13 of an instance at each depth, on one thread of a host without threads.
std::vector<std::vector<unsigned char>> ReferenceFrames(Depth depth) {
  HostOptions options;
  options.multi_thread_suite = false;
  auto host = LoadedHost(options);
  Effect& inst = Rippled(*host, depth);
  std::vector<std::vector<unsigned char>> frames;
  for (int t = 10; t < 14; ++t) {
    Frame f = host->Render(inst, At(t));
    EXPECT_EQ(f.status, kOfxStatOK);
    frames.push_back(f.output.pixels);
  }
  return frames;
}

// Two instances on threads of their own, and a second thread on one of them (the
// plug-in is fully thread safe), each frame's rows on the host's threads.
TEST(OfxBundleThreads, InstancesRenderingAtOnceOnTheHostsThreadsRenderAsAlone) {
  const auto reference8 = ReferenceFrames(Depth::k8);
  const auto reference_float = ReferenceFrames(Depth::kFloat);
  HostOptions options;
  options.cpus = 4;
  auto host = LoadedHost(options);
  Effect& a = Rippled(*host, Depth::k8);
  Effect& b = Rippled(*host, Depth::kFloat);
  std::atomic<int> wrong{0};
  const auto renders = [&](Effect& inst, const std::vector<std::vector<unsigned char>>& reference) {
    return [&] {
      for (int round = 0; round < 3; ++round) {
        for (int t = 10; t < 14; ++t) {
          const Frame f = host->Render(inst, At(t));
          if (f.status != kOfxStatOK || f.output.pixels != reference[size_t(t - 10)]) ++wrong;
        }
      }
    };
  };
  std::thread t1(renders(a, reference8)), t2(renders(b, reference_float)),
      t3(renders(a, reference8));
  t1.join();
  t2.join();
  t3.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GT(host->multi_thread_calls(), 0);
  EXPECT_GT(host->widest_multi_thread(), 1);
  EXPECT_EQ(host->LiveImages(), 0u);
  EXPECT_EQ(TakeViolations(), std::vector<std::string>{});
}

// Unconnected, or connected and its image refused: a transparent frame and a message (for
// an unconnected source once; a refusal stays on the instance until a frame renders).
TEST(OfxBundleFailures, ASourceTheHostCannotGiveRendersATransparentFrame) {
  auto host = LoadedHost();
  ASSERT_EQ(host->DescribeInContext(kOfxImageEffectContextGeneral), kOfxStatOK);
  Effect& unconnected = host->CreateInstance(kOfxImageEffectContextGeneral, Depth::k8);
  for (int t = 0; t < 2; ++t) {
    FrameRequest r = At(t);
    r.window = OfxRectI{0, 0, 16, 8};
    const Frame f = host->Render(unconnected, r);
    EXPECT_EQ(f.status, kOfxStatOK);
    EXPECT_EQ(f.output.pixels.size(), 16u * 8u * 4u);
    EXPECT_TRUE(AllZero(f.output));
  }
  EXPECT_EQ(Count(host->TakeMessages(), kOfxMessageWarning, "not connected"), 1u);

  Effect& refused = Rippled(*host, Depth::kFloat);
  refused.FindClip(kOfxImageEffectSimpleSourceClipName)->fail_fetch = true;
  for (int t = 0; t < 2; ++t) {
    const Frame f = host->Render(refused, At(t));
    EXPECT_EQ(f.status, kOfxStatOK);
    EXPECT_TRUE(AllZero(f.output));
    ExpectUp(*host, refused, kOfxMessageWarning,
             "gave no image of the source at frame " + std::to_string(t));
  }
  EXPECT_TRUE(host->TakeMessages().empty());
  refused.FindClip(kOfxImageEffectSimpleSourceClipName)->fail_fetch = false;
  EXPECT_EQ(host->Render(refused, At(2)).status, kOfxStatOK);
  EXPECT_FALSE(host->PersistentMessage(refused));
  EXPECT_EQ(TakeViolations(), std::vector<std::string>{});
}

// The host's abort stops the frame with a failure; the next frame renders as ever.
TEST(OfxBundleFailures, AnAbortStopsTheFrameAndTheNextRendersWhole) {
  auto host = LoadedHost();
  Effect& inst = Rippled(*host, Depth::k16);
  const Frame whole = host->Render(inst, At(11));
  ASSERT_EQ(whole.status, kOfxStatOK);
  inst.abort_after_calls = 0;
  EXPECT_EQ(host->Render(inst, At(11)).status, kOfxStatFailed);
  EXPECT_GT(inst.abort_calls.load(), 0);
  EXPECT_EQ(Count(host->TakeMessages(), kOfxMessageLog, "the host stopped the frame"), 1u);
  inst.abort_after_calls = -1;
  const Frame again = host->Render(inst, At(11));
  EXPECT_EQ(again.status, kOfxStatOK);
  EXPECT_EQ(again.output.pixels, whole.output.pixels);
  EXPECT_EQ(host->LiveImages(), 0u);
  EXPECT_EQ(TakeViolations(), std::vector<std::string>{});
}

// The host cannot read the pulse's animation: the frame fails, saying where.
TEST(OfxBundleFailures, APulseTheHostCannotReadFailsTheFrame) {
  auto host = LoadedHost();
  Effect& inst = Rippled(*host, Depth::kFloat);
  ParamOf(inst, "pulse").refuse_reads = true;
  EXPECT_EQ(host->Render(inst, At(5)).status, kOfxStatFailed);
  ExpectUp(*host, inst, kOfxMessageError,
           "paramGetValueAtTime of pulse at frame 5 failed (kOfxStatFailed)");
  ParamOf(inst, "pulse").refuse_reads = false;
  EXPECT_EQ(host->Render(inst, At(5)).status, kOfxStatOK);
  EXPECT_FALSE(host->PersistentMessage(inst));
  EXPECT_TRUE(host->TakeMessages().empty());
  EXPECT_EQ(host->LiveImages(), 0u);
  EXPECT_EQ(TakeViolations(), std::vector<std::string>{});
}

// A host with a user interface shows a transient error in a dialog: frames that fail
// one after another (a mistyped pulseKeys, during playback) must not stop the user at
// each. With the message suite's version 2 the failure stays on the instance until a
// frame renders; with version 1 alone one message tells of a run of failures.
TEST(OfxBundleFailures, FramesThatFailOneAfterAnotherStopTheUserOnce) {
  for (int version : {2, 1, 0}) {
    SCOPED_TRACE(version);
    HostOptions options;
    options.message_suite = version;
    auto host = LoadedHost(options);
    Effect& inst = Rippled(*host, Depth::k8);
    std::vector<Message> told;
    for (const char* keys : {"0:0,x:1", "0:0,x:1", "0:0,y:1", "", "0:0,x:1", "0:0,x:1"}) {
      SCOPED_TRACE(keys);
      ParamOf(inst, "pulseKeys").text = keys;
      for (int t = 0; t < 2; ++t) {
        const Frame f = host->Render(inst, At(t));
        EXPECT_EQ(f.status, *keys ? kOfxStatFailed : kOfxStatOK);
        if (version == 2 && *keys) {
          ExpectUp(*host, inst, kOfxMessageError, std::string("pulseKeys \"") + keys + "\"");
        } else {
          EXPECT_FALSE(host->PersistentMessage(inst));
        }
      }
      for (Message& m : host->TakeMessages()) told.push_back(std::move(m));
    }
    // Version 1: once for each run of failing frames, the first run's first failure.
    EXPECT_EQ(told.size(), version == 1 ? 2u : 0u);
    EXPECT_EQ(Count(told, kOfxMessageError, "pulseKeys \"0:0,x:1\""), told.size());
    EXPECT_EQ(host->LiveImages(), 0u);
  }
  EXPECT_EQ(TakeViolations(), std::vector<std::string>{});
}

#if UNDULOR_OFX_MEMORY_TESTS
// Bytes the process's allocator has handed out and not had back.
size_t BytesInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// A host short of memory purges its instances' caches: the worlds an instance keeps from
// frame to frame (a float layer and the frame made of it) go, and the next frame renders
// as the first did.
TEST(OfxBundleMemory, PurgingTheCachesReleasesTheWorldsKeptBetweenFrames) {
  HostOptions options;
  options.multi_thread_suite = false;  // one frame at a time: one set of worlds
  auto host = LoadedHost(options);
  Effect& inst = host->CreateInstance(kOfxImageEffectContextFilter, Depth::kFloat);
  constexpr int kSide = 1024;
  Picture picture;
  picture.width = picture.height = kSide;
  picture.rgba.assign(size_t(kSide) * kSide * 4, 0.5f);
  host->Connect(inst, std::move(picture));
  const Frame first = host->Render(inst, At(3));
  ASSERT_EQ(first.status, kOfxStatOK);
  const size_t kept = BytesInUse();
  EXPECT_EQ(host->Send(kOfxActionPurgeCaches, &inst, nullptr, nullptr), kOfxStatOK);
  const size_t world = size_t(kSide) * kSide * sizeof(PF_PixelFloat);
  EXPECT_GE(double(kept) - double(BytesInUse()), 1.9 * double(world));
  const Frame again = host->Render(inst, At(3));
  ASSERT_EQ(again.status, kOfxStatOK);
  EXPECT_EQ(again.output.pixels, first.output.pixels);
  EXPECT_EQ(TakeViolations(), std::vector<std::string>{});
}

// An instance lives as long as the host's project: frame after frame, what it holds stays
// what its first frames left (its stand-in host and worlds), however long the render.
TEST(OfxBundleMemory, AnInstanceHoldsNoMoreAfterHundredsOfFrames) {
  HostOptions options;
  options.multi_thread_suite = false;  // one frame at a time: one set of worlds
  auto host = LoadedHost(options);
  Effect& inst = Rippled(*host, Depth::k8);
  const auto render = [&](int from, int to) {
    for (int t = from; t < to; ++t) {
      ASSERT_EQ(host->Render(inst, At(t)).status, kOfxStatOK);
      for (auto& param : inst.params) param->ClearReadTimes();  // the test host's own record
    }
  };
  render(0, 20);
  const size_t settled = BytesInUse();
  render(20, 420);
  // The test host's own list of the actions it sent grows by some bytes a frame; a record
  // the plug-in kept of each frame's calls to its stand-in host would be kilobytes a frame.
  EXPECT_LT(double(BytesInUse()) - double(settled), 1024.0 * 1024) << "kept by 400 frames";
  EXPECT_EQ(TakeViolations(), std::vector<std::string>{});
}

using undulor_test::AddressSpace;

// In a child whose address space is capped `headroom` bytes beyond what it holds: 0 when
// the frame failed for want of memory (1 when it rendered), released every image, and the
// frame after the cap is lifted is the one rendered before it.
int RenderUnderCap(long long headroom) {
  HostOptions options;
  options.multi_thread_suite = false;
  auto host = LoadedHost(options);
  Effect& inst = host->CreateInstance(kOfxImageEffectContextFilter, Depth::kFloat);
  constexpr int kSide = 2048;  // 64 MB a float world
  Picture picture;
  picture.width = picture.height = kSide;
  picture.rgba.assign(size_t(kSide) * kSide * 4, 0.5f);
  host->Connect(inst, std::move(picture));
  SetKeys(inst, "pulse", {{0.0, 0.0}, {0.1, 100.0}});
  const Frame reference = host->Render(inst, At(4));
  if (reference.status != kOfxStatOK) return 2;
  EXPECT_EQ(host->Send(kOfxActionPurgeCaches, &inst, nullptr, nullptr), kOfxStatOK);
  rlimit cap{};
  if (getrlimit(RLIMIT_AS, &cap) != 0) return 3;
  const rlimit lifted = cap;
  cap.rlim_cur = rlim_t(AddressSpace() + headroom);
  if (setrlimit(RLIMIT_AS, &cap) != 0) return 3;
  const OfxStatus status = host->Render(inst, At(4)).status;
  if (setrlimit(RLIMIT_AS, &lifted) != 0) return 3;
  if (status != kOfxStatOK && status != kOfxStatErrMemory) return 4;
  if (host->LiveImages() != 0) return 5;
  const Frame after = host->Render(inst, At(4));
  if (after.status != kOfxStatOK || after.output.pixels != reference.output.pixels) return 6;
  if (!TakeViolations().empty()) return 7;
  return status == kOfxStatOK ? 1 : 0;
}

// Out of memory inside the host's process: wherever the frame runs out (the capped space
// allows a little, or some of the frame's worlds), it fails with kOfxStatErrMemory or
// renders, nothing crashes, and the next frame renders whole.
TEST(OfxBundleMemory, OutOfMemoryFailsTheFrameAndTheHostGoesOn) {
  for (const long long megabytes : {8, 40, 100, 200}) {
    SCOPED_TRACE(std::to_string(megabytes) + " MB to spare");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(RenderUnderCap(megabytes << 20));
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the host crashed, signal " << WTERMSIG(status);
    // A float world of the layer alone is more than 8 MB.
    EXPECT_LE(WEXITSTATUS(status), megabytes == 8 ? 0 : 1);
  }
}
#endif

std::vector<unsigned char> FrameOn(HostOptions options, double time) {
  auto host = LoadedHost(options);
  Effect& inst = Rippled(*host, Depth::k8);
  const Frame f = host->Render(inst, At(time));
  EXPECT_EQ(f.status, kOfxStatOK);
  return f.output.pixels;
}

// A host without a frame rate gets 30 frames a second and one message; one without the
// thread or message suites renders the same pixels.
TEST(OfxBundleFailures, HostsWithoutAFrameRateThreadsOrMessagesRenderTheSameFrames) {
  const std::vector<unsigned char> reference = FrameOn({}, 17);
  {
    HostOptions o;
    o.gives_frame_rate = false;
    auto host = LoadedHost(o);
    Effect& inst = Rippled(*host, Depth::k8);
    for (int i = 0; i < 2; ++i) {
      const Frame f = host->Render(inst, At(17));
      EXPECT_EQ(f.status, kOfxStatOK);
      EXPECT_EQ(f.output.pixels, reference);
    }
    const std::vector<Message> told = host->TakeMessages();
    EXPECT_EQ(told.size(), 1u);
    EXPECT_EQ(Count(told, kOfxMessageWarning, "no frame rate"), 1u);
  }
  HostOptions bare;
  bare.multi_thread_suite = false;
  bare.message_suite = 0;
  EXPECT_EQ(FrameOn(bare, 17), reference);
  EXPECT_EQ(TakeViolations(), std::vector<std::string>{});
}

// pulseKeys stand for the pulse's animation where the host's own reads ignore the time
// (as MLT's do); text that is not keyframes, or values beyond the level's range, fail the
// frame with a message naming the parameter.
TEST(OfxBundlePulseKeys, StandForTheAnimationOfAHostThatIgnoresTheTimeAndRefuseBadText) {
  const std::vector<unsigned char> animated = FrameOn({}, 9);
  HostOptions mlt;
  mlt.ignores_param_time = true;
  auto host = LoadedHost(mlt);
  Effect& inst = Rippled(*host, Depth::k8);
  SetValue(inst, "pulse", 100.0);
  EXPECT_NE(host->Render(inst, At(9)).output.pixels, animated);  // the history is flat
  ParamOf(inst, "pulseKeys").text = "0:0,0.2:100,0.4:0,1:0,1.2:-80";
  const Frame keyed = host->Render(inst, At(9));
  EXPECT_EQ(keyed.status, kOfxStatOK);
  EXPECT_EQ(keyed.output.pixels, animated);
  EXPECT_TRUE(host->TakeMessages().empty());

  for (const char* bad : {"0:0,zero:1", "0:0,1:20000", "1:"}) {
    SCOPED_TRACE(bad);
    ParamOf(inst, "pulseKeys").text = bad;
    EXPECT_EQ(host->Render(inst, At(9)).status, kOfxStatFailed);
    ExpectUp(*host, inst, kOfxMessageError, std::string("pulseKeys \"") + bad + "\"");
  }
  EXPECT_TRUE(host->TakeMessages().empty());
  EXPECT_EQ(host->LiveImages(), 0u);
  EXPECT_EQ(TakeViolations(), std::vector<std::string>{});
}

}  // namespace

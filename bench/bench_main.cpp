// The benchmark suite: whole frames through MainEntry on the stand-in host, the frame's
// fixed work, and the remap baseline, then a table of ratios measured in this run.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/ratio_table.h"
#include "bench/scene.h"
#include "host/suite_cache.h"
#include "hostsim/host_state.h"
#include "hostsim/pixel_traits.h"
#include "render/depth_traits.h"
#include "render/frame_geometry.h"
#ifdef UNDULOR_BENCH_BASELINE
#include "bench/area_baseline.h"
#include "bench/remap_baseline.h"
#endif

namespace undulor_bench {

namespace {

using hostsim::Depth;
using hostsim::World;

constexpr Depth kDepths[] = {Depth::k8, Depth::k16, Depth::kFloat};
constexpr Resolution kResolutions[] = {k1080p, k2160p};
constexpr unsigned kThreadCounts[] = {1, 0};

// Every benchmark of one depth and size reads the same layer.
const World& SceneInput(Depth depth, const Resolution& res) {
  static std::map<std::pair<int, A_long>, World> inputs;
  World& w = inputs[{static_cast<int>(depth), res.width}];
  if (!w) w = MakeSceneInput(depth, res);
  return w;
}

void FrameBench(benchmark::State& st, FrameCase c) {
  auto host = MakeSceneHost(c);
  // The frames of a clip differ, so the host's tables of the input are stale on every
  // frame; the world is the same memory, marked as written.
  const World& input = SceneInput(c.depth, c.res);
  World output;
  for (auto _ : st) {
    const_cast<World&>(input).MarkChanged();
    if (host->RenderSmart(input, output) != PF_Err_NONE) {
      st.SkipWithError("the frame failed");
      break;
    }
  }
  st.SetItemsProcessed(st.iterations() * c.res.width * c.res.height);
}

// BuildPulseProfile alone at N = 4000, with the host's own records.
void ProfileBench(benchmark::State& st) {
  auto host = MakeLongProfileHost(k1080p, 1);
  hostsim::HostState& state = host->state();
  state.RefreshInData();
  const ScaleFactors s = ComputeScaleFactors(state.in_data);
  const double r = std::hypot(k1080p.width - kLongProfileCentre, k1080p.height - kLongProfileCentre);
  PulseProfile profile;
  for (auto _ : st) {
    const PF_Err err = BuildPulseProfile(state.in_data, r, s, kLongProfileSpan, 3.0, true,
                                         ProfileDepth::k8, state.in_data.current_time,
                                         state.in_data.time_scale, PF_Err_NONE, profile);
    if (err || profile.n != kMaxProfileSamples) {
      st.SkipWithError("the profile is not at its longest");
      break;
    }
    benchmark::DoNotOptimize(profile.p.data());
  }
}

// A whole SmartFX bump-map frame of an 8 x 8 output of a 1080p layer at N = 4000: the
// frame's fixed work with almost no pixels.
void FixedFrameBench(benchmark::State& st, unsigned threads) {
  auto host = MakeLongProfileHost(k1080p, threads);
  const World& input = SceneInput(Depth::k8, k1080p);
  const PF_LRect request = {0, 0, 8, 8};
  World output;
  for (auto _ : st) {
    if (host->RenderSmart(input, output, &request) != PF_Err_NONE || output.width() != 8) {
      st.SkipWithError("the frame failed");
      break;
    }
  }
}

// A whole SmartFX best-quality frame of an 8 x 8 output of a new 1080p layer: what the
// host does before the first pixel of a frame at high quality (its area tables), and
// the frame's own fixed work, with almost no pixels.
void NewLayerBestBench(benchmark::State& st, unsigned threads) {
  auto host = MakeSceneHost({k1080p, Depth::k8, Quality::kBest, false, threads});
  const World& input = SceneInput(Depth::k8, k1080p);
  const PF_LRect request = {956, 536, 964, 544};  // the middle of the layer
  World output;
  for (auto _ : st) {
    const_cast<World&>(input).MarkChanged();
    if (host->RenderSmart(input, output, &request) != PF_Err_NONE || output.width() != 8) {
      st.SkipWithError("the frame failed");
      break;
    }
  }
}

// The floor the host's contract sets: one iteration call and one sampler call a pixel,
// and nothing else. Each pixel of a 1080p frame samples the input a third of a pixel
// from its own position, at best quality through a box of the size most of the ripple's
// boxes have (2 x 2 or 3 x 3 pixels).
struct FloorContext {
  PF_ProgPtr effect_ref;
  PF_SampPB block;
  const void* sample;  // the depth's subpixel or area sampler
};

template <class Pixel, bool kArea>
PF_Err FloorPixel(void* refcon, A_long x, A_long y, Pixel*, Pixel* out) {
  using Sample = PF_Err (*)(PF_ProgPtr, PF_Fixed, PF_Fixed, const PF_SampPB*, Pixel*);
  const auto& f = *static_cast<const FloorContext*>(refcon);
  const auto sample = reinterpret_cast<Sample>(const_cast<void*>(f.sample));
  return sample(f.effect_ref, (x << 16) + 21845, (y << 16) + 21845, &f.block, out);
}

template <class Pixel>
PF_Err IterateFloor(hostsim::HostState& state, Quality q, PF_EffectWorld* out) {
  using Traits = DepthTraits<Pixel>;
  const void* suite = nullptr;
  state.basic.AcquireSuite(SuiteInfo<typename Traits::SamplingSuite>::kName, 1, &suite);
  const auto& sampling = *static_cast<const typename Traits::SamplingSuite*>(suite);
  FloorContext f{&state, {}, nullptr};
  f.block.src = const_cast<PF_EffectWorld*>(state.layer);
  typename Traits::PixelFunc fn = FloorPixel<Pixel, false>;
  if (q == Quality::kBest) {
    f.block.x_radius = f.block.y_radius = 36045;  // 0.55 pixels
    f.block.area = ((36045 * 36045) >> 16) * 4;
    f.sample = reinterpret_cast<const void*>(Traits::Area(sampling));
    fn = FloorPixel<Pixel, true>;
  } else {
    f.sample = reinterpret_cast<const void*>(Traits::Subpixel(sampling));
  }
  const PF_Err err = Traits::Iterate(&state.in_data, &out->extent_hint, &f, fn, out);
  state.basic.ReleaseSuite(SuiteInfo<typename Traits::SamplingSuite>::kName, 1);
  return err;
}

void FloorBench(benchmark::State& st, FrameCase c) {
  auto host = MakeSceneHost(c);
  hostsim::HostState& state = host->state();
  const World& input = SceneInput(c.depth, c.res);
  World output(c.depth, c.res.width, c.res.height);
  state.layer = input.get();
  state.RefreshInData();
  hostsim::CurrentHostScope scope(&state);
  for (auto _ : st) {
    const_cast<World&>(input).MarkChanged();
    const PF_Err err = hostsim::WithPixelType(c.depth, [&](auto pixel) {
      return IterateFloor<decltype(pixel)>(state, c.quality, output.get());
    });
    if (err) {
      st.SkipWithError("the iteration failed");
      break;
    }
  }
  state.layer = nullptr;
  st.SetItemsProcessed(st.iterations() * c.res.width * c.res.height);
}

#ifdef UNDULOR_BENCH_BASELINE
void BaselineBench(benchmark::State& st, Resolution res, Depth depth, bool bilinear,
                   unsigned threads) {
  auto host = MakeSceneHost({res, depth, Quality::kDraft, false, 1});
  const SceneProfile sp = BuildSceneProfile(*host, res, false, ProfileDepthOf(depth));
  RemapBaseline baseline(SceneInput(depth, res), sp.profile, sp.cx, sp.cy, sp.r);
  for (auto _ : st) baseline.Frame(bilinear, threads);
  st.SetItemsProcessed(st.iterations() * res.width * res.height);
}

void AreaBaselineBench(benchmark::State& st, Resolution res, Depth depth, unsigned threads) {
  auto host = MakeSceneHost({res, depth, Quality::kBest, false, 1});
  const SceneProfile sp = BuildSceneProfile(*host, res, false, ProfileDepthOf(depth));
  AreaBaseline baseline(SceneInput(depth, res), sp.profile, sp.cx, sp.cy, sp.r);
  for (auto _ : st) baseline.Frame(threads);
  st.SetItemsProcessed(st.iterations() * res.width * res.height);
}

// The baseline must do the effect's work: its nearest frame and the effect's draft
// frame pick the same source pixel almost everywhere (they differ where a source point
// lies within rounding of a pixel edge).
double BaselineAgreement() {
  const FrameCase c{k1080p, Depth::k8, Quality::kDraft, false, 0};
  auto host = MakeSceneHost(c);
  const World& input = SceneInput(c.depth, c.res);
  World output;
  if (host->RenderSmart(input, output) != PF_Err_NONE) throw std::runtime_error("frame failed");
  const SceneProfile sp = BuildSceneProfile(*host, c.res, false, ProfileDepth::k8);
  RemapBaseline baseline(input, sp.profile, sp.cx, sp.cy, sp.r);
  baseline.Frame(false, 0);
  long long same = 0, moved = 0;
  for (A_long y = 0; y < c.res.height; ++y) {
    const auto* ours = output.Row<PF_Pixel8>(y);
    const auto* theirs = static_cast<const PF_Pixel8*>(baseline.output_row(y));
    const auto* source = input.Row<PF_Pixel8>(y);
    for (A_long x = 0; x < c.res.width; ++x) {
      same += std::memcmp(&ours[x], &theirs[x], sizeof(PF_Pixel8)) == 0;
      moved += std::memcmp(&ours[x], &source[x], sizeof(PF_Pixel8)) != 0;
    }
  }
  // A baseline that moved nothing would agree with a frame that moved nothing.
  if (moved < c.res.width * c.res.height / 4) throw std::runtime_error("the scene is too still");
  return static_cast<double>(same) / (static_cast<double>(c.res.width) * c.res.height);
}

// The area baseline must do the effect's best-quality work: its frame and the effect's
// are within one level in every channel almost everywhere (its source points and boxes
// come from a float table, the effect's from the profile in double).
double AreaBaselineAgreement() {
  const FrameCase c{k1080p, Depth::k8, Quality::kBest, false, 0};
  auto host = MakeSceneHost(c);
  const World& input = SceneInput(c.depth, c.res);
  World output;
  if (host->RenderSmart(input, output) != PF_Err_NONE) throw std::runtime_error("frame failed");
  const SceneProfile sp = BuildSceneProfile(*host, c.res, false, ProfileDepth::k8);
  AreaBaseline baseline(input, sp.profile, sp.cx, sp.cy, sp.r);
  baseline.Frame(0);
  long long near = 0;
  for (A_long y = 0; y < c.res.height; ++y) {
    const auto* ours = output.Row<PF_Pixel8>(y);
    const auto* theirs = static_cast<const PF_Pixel8*>(baseline.output_row(y));
    for (A_long x = 0; x < c.res.width; ++x) {
      const auto close = [](int a, int b) { return std::abs(a - b) <= 1; };
      near += close(ours[x].alpha, theirs[x].alpha) && close(ours[x].red, theirs[x].red) &&
              close(ours[x].green, theirs[x].green) && close(ours[x].blue, theirs[x].blue);
    }
  }
  return static_cast<double>(near) / (static_cast<double>(c.res.width) * c.res.height);
}
#endif

// One 2160p float best-quality frame in a process of its own: the peak resident memory
// against what the frame needs, the input, the output and the area sampler's table.
int MemoryFrame() {
  const FrameCase c{k2160p, Depth::kFloat, Quality::kBest, false, 0};
  auto host = MakeSceneHost(c);
  const World input = MakeSceneInput(c.depth, c.res);
  World output;
  if (host->RenderSmart(input, output) != PF_Err_NONE) {
    std::fprintf(stderr, "undulor_bench: the frame failed\n");
    return 1;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double mb = 1024.0 * 1024.0;
  const double world = static_cast<double>(input->rowbytes) * input->height;
  const double table = (c.res.width + 1.0) * (c.res.height + 1.0) * 4 * sizeof(double);
  const double peak = usage.ru_maxrss * 1024.0;  // reported in kilobytes
  std::printf("%.0f %.0f %.0f %.0f\n", peak / mb, world / mb, world / mb, table / mb);
  return 0;
}

std::string ThreadsName(unsigned threads) { return threads ? "threads:1" : "threads:all"; }

void RegisterAll() {
  const auto configure = [](benchmark::internal::Benchmark* b) {
    b->UseRealTime()->Unit(benchmark::kMillisecond);
  };
  for (const Resolution& res : kResolutions) {
    for (Depth depth : kDepths) {
      for (Quality q : {Quality::kDraft, Quality::kBest}) {
        for (bool bump : {false, true}) {
          for (unsigned t : kThreadCounts) {
            const FrameCase c{res, depth, q, bump, t};
            const std::string name = FrameName(res.name, DepthName(depth),
                                               q == Quality::kBest ? "best" : "draft",
                                               bump ? "bump" : "displace", ThreadsName(t));
            configure(benchmark::RegisterBenchmark(name.c_str(), FrameBench, c));
          }
        }
      }
      for (Quality q : {Quality::kDraft, Quality::kBest}) {
        for (unsigned t : kThreadCounts) {
          const FrameCase c{res, depth, q, false, t};
          const std::string name = FloorName(res.name, DepthName(depth),
                                             q == Quality::kBest ? "best" : "draft", ThreadsName(t));
          configure(benchmark::RegisterBenchmark(name.c_str(), FloorBench, c));
        }
      }
#ifdef UNDULOR_BENCH_BASELINE
      for (unsigned t : kThreadCounts) {
        const std::string name = BaselineName(res.name, DepthName(depth), "area", ThreadsName(t));
        configure(benchmark::RegisterBenchmark(name.c_str(), AreaBaselineBench, res, depth, t));
      }
      for (bool bilinear : {false, true}) {
        for (unsigned t : kThreadCounts) {
          const std::string name = BaselineName(res.name, DepthName(depth),
                                                bilinear ? "bilinear" : "nearest", ThreadsName(t));
          configure(benchmark::RegisterBenchmark(name.c_str(), BaselineBench, res, depth,
                                                 bilinear, t));
        }
      }
#endif
    }
  }
  configure(benchmark::RegisterBenchmark(kProfileBenchName, ProfileBench));
  for (unsigned t : kThreadCounts) {
    const std::string name = std::string(kFixedFrameBenchName) + "/" + ThreadsName(t);
    configure(benchmark::RegisterBenchmark(name.c_str(), FixedFrameBench, t));
    const std::string best = std::string(kNewLayerBestBenchName) + "/" + ThreadsName(t);
    configure(benchmark::RegisterBenchmark(best.c_str(), NewLayerBestBench, t));
  }
}

// Removes --name=value from the arguments and returns the value.
std::string TakeFlag(int& argc, char** argv, const char* name) {
  const std::string prefix = std::string("--") + name + "=";
  std::string value;
  int out = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) {
      value = argv[i] + prefix.size();
    } else {
      argv[out++] = argv[i];
    }
  }
  argc = out;
  return value;
}

}  // namespace

}  // namespace undulor_bench

int main(int argc, char** argv) {
  using namespace undulor_bench;
  const std::string table_path = TakeFlag(argc, argv, "ratios_out");
  // Prints the peak resident MB, then the input's, the output's and the table's.
  if (TakeFlag(argc, argv, "memory_frame") == "2160p_float_best") return MemoryFrame();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  TableInfo info;
  info.cores = std::thread::hardware_concurrency();
#ifdef UNDULOR_BENCH_BASELINE
  info.has_baseline = true;
  try {
    info.baseline_agreement = BaselineAgreement();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "undulor_bench: the baseline check failed: %s\n", e.what());
    return 1;
  }
  std::printf("baseline check: %.2f%% of the 1080p draft frame's pixels are the baseline's\n",
              100.0 * info.baseline_agreement);
  if (info.baseline_agreement < 0.95) {
    std::fprintf(stderr, "undulor_bench: the baseline does not do the effect's work\n");
    return 1;
  }
  try {
    info.area_agreement = AreaBaselineAgreement();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "undulor_bench: the area baseline check failed: %s\n", e.what());
    return 1;
  }
  std::printf("area baseline check: %.2f%% of the 1080p best frame's pixels are within a level "
              "of the area baseline's\n",
              100.0 * info.area_agreement);
  if (info.area_agreement < 0.95) {
    std::fprintf(stderr, "undulor_bench: the area baseline does not do the effect's work\n");
    return 1;
  }
#endif

  RegisterAll();
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const std::string table = RatioTable(reporter.times(), info);
  std::cout << "\n" << table;
  if (!table_path.empty()) {
    std::ofstream out(table_path);
    out << table;
    if (!out) {
      std::fprintf(stderr, "undulor_bench: cannot write %s\n", table_path.c_str());
      return 1;
    }
  }
  return 0;
}

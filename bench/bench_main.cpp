// The benchmark suite: whole frames through MainEntry on the stand-in host on both of
// the effect's paths to the host's services, the frame's fixed work, and the fused and
// box baselines, then a table of ratios measured in this run.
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
#include "bench/box_baseline.h"
#include "bench/fused_baseline.h"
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
  auto host =
      MakeSceneHost({k1080p, Depth::k8, Quality::kBest, Scene::kRipple, Path::kHostCalls, threads});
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
// The baseline of the quality's work: the fused loop for draft, the box window for best.
std::unique_ptr<Baseline> MakeBaseline(Quality q, const World& input, const SceneProfile& sp) {
  if (q == Quality::kDraft) return std::make_unique<FusedBaseline>(input, sp.profile, sp.cx, sp.cy);
  return std::make_unique<BoxBaseline>(input, sp.profile, sp.cx, sp.cy);
}

void BaselineBench(benchmark::State& st, FrameCase c) {
  auto host = MakeSceneHost(c);
  const SceneProfile sp = BuildSceneProfile(*host, c.res, c.scene, ProfileDepthOf(c.depth));
  const auto baseline = MakeBaseline(c.quality, SceneInput(c.depth, c.res), sp);
  for (auto _ : st) baseline->Frame(c.threads);
  st.SetItemsProcessed(st.iterations() * c.res.width * c.res.height);
}

// Each baseline must do the effect's work: its frame is within one level of the
// effect's in every channel almost everywhere (its source points and boxes come from a
// float table, the effect's from the profile in double). Returns the fraction of such
// pixels; the box baseline's frame of large boxes must also have used its table.
template <class Pixel>
double Agreement(const World& ours, const Baseline& baseline) {
  // An 8-bit level at every depth: the baselines' single-precision geometry moves a box
  // edge by up to 1e-4 pixel at 1080p, which is about a 16-bit level across a checker's
  // edge.
  constexpr double kLevel = 1.0 / 255;
  const auto close = [](double u, double v) { return std::fabs(u - v) <= kLevel * 1.0001; };
  long long near = 0;
  for (A_long y = 0; y < ours.height(); ++y) {
    const auto* a = ours.Row<Pixel>(y);
    const auto* b = static_cast<const Pixel*>(baseline.output_row(y));
    for (A_long x = 0; x < ours.width(); ++x) {
      const PF_PixelFloat p = hostsim::ToUnit(a[x]), q = hostsim::ToUnit(b[x]);
      near += close(p.alpha, q.alpha) && close(p.red, q.red) && close(p.green, q.green) &&
              close(p.blue, q.blue);
    }
  }
  return static_cast<double>(near) / (static_cast<double>(ours.width()) * ours.height());
}

double BaselineAgreement(const FrameCase& c) {
  auto host = MakeSceneHost(c);
  const World& input = SceneInput(c.depth, c.res);
  World output;
  if (host->RenderSmart(input, output) != PF_Err_NONE) throw std::runtime_error("frame failed");
  const SceneProfile sp = BuildSceneProfile(*host, c.res, c.scene, ProfileDepthOf(c.depth));
  long long moved = 0;
  for (A_long y = 0; y < c.res.height; ++y) {
    const auto* ours = output.Row<unsigned char>(y);
    const auto* source = input.Row<unsigned char>(y);
    moved += std::memcmp(ours, source, static_cast<size_t>(input->rowbytes)) != 0;
  }
  // A baseline that moved nothing would agree with a frame that moved nothing.
  if (moved < c.res.height / 2) throw std::runtime_error("the scene is too still");
  const auto baseline = MakeBaseline(c.quality, input, sp);
  baseline->Frame(0);
  if (const auto* box = dynamic_cast<const BoxBaseline*>(baseline.get())) {
    if ((c.scene == Scene::kLargeBoxes) != box->used_table()) {
      throw std::runtime_error("the box baseline's table was not used as the scene needs");
    }
  }
  return hostsim::WithPixelType(
      c.depth, [&](auto pixel) { return Agreement<decltype(pixel)>(output, *baseline); });
}
#endif

// One 2160p float best-quality frame in a process of its own: the peak resident memory
// against what the frame needs, the input, the output and the area sampler's table.
int MemoryFrame() {
  const FrameCase c{k2160p, Depth::kFloat, Quality::kBest, Scene::kRipple, Path::kInline, 0};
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

const char* QualityName(Quality q) { return q == Quality::kBest ? "best" : "draft"; }

const char* ModeName(Scene scene) {
  return scene == Scene::kBump ? "bump" : scene == Scene::kLargeBoxes ? "large" : "displace";
}

const char* PathName(Path path) { return path == Path::kInline ? "inline" : "host"; }

void RegisterAll() {
  const auto configure = [](benchmark::internal::Benchmark* b) {
    b->UseRealTime()->Unit(benchmark::kMillisecond);
  };
  for (const Resolution& res : kResolutions) {
    for (Depth depth : kDepths) {
      for (Quality q : {Quality::kDraft, Quality::kBest}) {
        // The bump map is the same work at both qualities; the large boxes are measured at
        // 8 bits and in float.
        for (Scene scene : {Scene::kRipple, Scene::kBump, Scene::kLargeBoxes}) {
          if (scene == Scene::kBump && q == Quality::kBest) continue;
          if (scene == Scene::kLargeBoxes && depth == Depth::k16) continue;
          for (unsigned t : kThreadCounts) {
            for (Path path : {Path::kInline, Path::kHostCalls}) {
              const FrameCase c{res, depth, q, scene, path, t};
              const std::string name = FrameName(res.name, DepthName(depth), QualityName(q),
                                                 ModeName(scene), PathName(path), ThreadsName(t));
              configure(benchmark::RegisterBenchmark(name.c_str(), FrameBench, c));
            }
#ifdef UNDULOR_BENCH_BASELINE
            if (scene != Scene::kBump) {
              const FrameCase c{res, depth, q, scene, Path::kInline, t};
              const std::string name = BaselineName(res.name, DepthName(depth), QualityName(q),
                                                    ModeName(scene), ThreadsName(t));
              configure(benchmark::RegisterBenchmark(name.c_str(), BaselineBench, c));
            }
#endif
          }
        }
        if (res.width == k1080p.width) {
          for (unsigned t : kThreadCounts) {
            const FrameCase c{res, depth, q, Scene::kRipple, Path::kHostCalls, t};
            const std::string name =
                FloorName(res.name, DepthName(depth), QualityName(q), ThreadsName(t));
            configure(benchmark::RegisterBenchmark(name.c_str(), FloorBench, c));
          }
        }
      }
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
  // Every baseline against the effect's frame of the same work, at 1080p.
  for (Depth depth : kDepths) {
    for (Quality q : {Quality::kDraft, Quality::kBest}) {
      for (Scene scene : {Scene::kRipple, Scene::kLargeBoxes}) {
        const FrameCase c{k1080p, depth, q, scene, Path::kInline, 0};
        const std::string what =
            std::string(DepthName(depth)) + " " + QualityName(q) + " " + ModeName(scene);
        double agreement = 0;
        try {
          agreement = BaselineAgreement(c);
        } catch (const std::exception& e) {
          std::fprintf(stderr, "undulor_bench: the %s baseline check failed: %s\n", what.c_str(),
                       e.what());
          return 1;
        }
        std::printf(
            "baseline check: %.3f%% of the 1080p %s frame's pixels are within a level of the "
            "baseline's\n",
            100.0 * agreement, what.c_str());
        if (agreement < kBaselineAgreement) {
          std::fprintf(stderr, "undulor_bench: the %s baseline does not do the effect's work\n",
                       what.c_str());
          return 1;
        }
        info.agreement.Take(agreement, what);
      }
    }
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

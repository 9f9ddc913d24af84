#include "bench/ratio_table.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <sstream>

#include "render/pulse_profile.h"

namespace undulor_bench {

namespace {

constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();

const char* const kSizes[] = {"1080p", "2160p"};
const char* const kDepthNames[] = {"8bit", "16bit", "float"};
const char* const kQualities[] = {"draft", "best"};
const char* const kPaths[] = {"inline", "host"};
const char* const kThreads[] = {"threads:1", "threads:all"};
// The depths the targets are judged at.
const char* const kTargetDepths[] = {"8bit", "float"};

const char* BaselineOf(const std::string& quality) { return quality == "best" ? "box" : "fused"; }
const char* PathText(const std::string& path) { return path == "inline" ? "inline" : "host calls"; }
const char* ThreadsText(const std::string& threads) {
  return threads == "threads:1" ? "1 thread" : "all cores";
}

std::string Format(double v, const char* fmt = "%.2f") {
  if (std::isnan(v)) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

std::string Percent(double v, const char* fmt = "%.2f %%") {
  return std::isnan(v) ? "-" : Format(100.0 * v, fmt);
}

std::string Today() {
  const std::time_t now = std::time(nullptr);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", std::gmtime(&now));
  return buf;
}

class Table {
 public:
  explicit Table(const std::map<std::string, double>& times) : times_(times) {}

  double Time(const std::string& name) const {
    const auto it = times_.find(name);
    return it == times_.end() ? kMissing : it->second;
  }
  double Frame(const std::string& res, const std::string& depth, const std::string& quality,
               const std::string& mode, const std::string& path, const std::string& threads) const {
    return Time(FrameName(res, depth, quality, mode, path, threads));
  }
  double Baseline(const std::string& res, const std::string& depth, const std::string& quality,
                  const std::string& mode, const std::string& threads) const {
    return Time(BaselineName(res, depth, quality, mode, threads));
  }
  // The effect over the baseline of the same work, size, depth and threads (a bump-map
  // frame over the draft one).
  double VsBaseline(const std::string& res, const std::string& depth, const std::string& quality,
                    const std::string& mode, const std::string& path,
                    const std::string& threads) const {
    const std::string baseline_mode = mode == "bump" ? "displace" : mode;
    return Frame(res, depth, quality, mode, path, threads) /
           Baseline(res, depth, quality, baseline_mode, threads);
  }
  double SpeedUp(const std::string& res, const std::string& depth, const std::string& quality,
                 const std::string& mode, const std::string& path) const {
    return Frame(res, depth, quality, mode, path, "threads:1") /
           Frame(res, depth, quality, mode, path, "threads:all");
  }
  double BaselineSpeedUp(const std::string& res, const std::string& depth,
                         const std::string& quality, const std::string& mode) const {
    return Baseline(res, depth, quality, mode, "threads:1") /
           Baseline(res, depth, quality, mode, "threads:all");
  }

 private:
  const std::map<std::string, double>& times_;
};

// "figure (where)", or "-" when nothing was measured.
std::string Said(const Extreme& w, const std::string& figure) {
  return std::isnan(w.value) ? "-" : figure + " (" + w.where + ")";
}

std::string Verdict(const Extreme& w, bool met) {
  if (std::isnan(w.value)) return "not measured";
  return met ? "met" : "**not met**";
}

// The effect against the baselines, both paths, one row per size, depth, quality and scene.
void EffectTable(std::ostringstream& o, const Table& t) {
  o << "| size | depth | quality (baseline) | scene | inline, 1 thread | inline, all cores | host "
       "calls, 1 thread | host calls, all cores |\n|---|---|---|---|---|---|---|---|\n";
  for (const char* res : kSizes) {
    for (const char* depth : kDepthNames) {
      for (const char* q : kQualities) {
        for (const char* mode : {"displace", "large"}) {
          if (std::string(mode) == "large" && std::string(depth) == "16bit") continue;
          o << "| " << res << " | " << depth << " | " << q << " (" << BaselineOf(q) << ") | "
            << (std::string(mode) == "large" ? "large boxes" : "ripple");
          for (const char* path : kPaths) {
            for (const char* th : kThreads)
              o << " | " << Format(t.VsBaseline(res, depth, q, mode, path, th));
          }
          o << " |\n";
        }
      }
    }
  }
}

}  // namespace

void Extreme::Take(double v, const std::string& at) {
  if (std::isnan(v)) return;
  if (std::isnan(value) || (highest ? v > value : v < value)) {
    value = v;
    where = at;
  }
}

std::string FrameName(const std::string& res, const std::string& depth, const std::string& quality,
                      const std::string& mode, const std::string& path,
                      const std::string& threads) {
  return "frame/" + res + "/" + depth + "/" + quality + "/" + mode + "/" + path + "/" + threads;
}

std::string BaselineName(const std::string& res, const std::string& depth,
                         const std::string& quality, const std::string& mode,
                         const std::string& threads) {
  return "baseline/" + res + "/" + depth + "/" + BaselineOf(quality) + "/" + mode + "/" + threads;
}

std::string FloorName(const std::string& res, const std::string& depth, const std::string& quality,
                      const std::string& threads) {
  return "floor/" + res + "/" + depth + "/" + quality + "/" + threads;
}

void CollectingReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    if (run.error_occurred) continue;
    const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
    const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
    if (!median && !single) continue;
    const double ms = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3;
    times_[run.run_name.function_name] = ms;
  }
}

std::string RatioTable(const std::map<std::string, double>& times, const TableInfo& info) {
  const Table t(times);
  std::ostringstream o;
  o << "Measured " << Today() << " on a machine with " << info.cores
    << " cores (\"all cores\" = " << info.cores
    << " threads). Each figure divides two times measured in the same run (medians of the "
       "repetitions, the benchmarks interleaved).\n\n";

  if (info.has_baseline) {
    o << "### The effect against the baselines\n\n"
         "Whole SmartFX frames through `MainEntry` on the stand-in host, divided by a baseline's "
         "frame of the same work on the same image with the same threads. The effect reaches the "
         "host's services in two ways: inline, through the stand-in host's run suite, a call a "
         "row and a run of pixels (`undulor-render`, the frei0r and OpenFX plug-ins), or through "
         "the host's per-pixel calls (host calls: the module in any host, the real one "
         "included). Draft is measured against the fused baseline (per eight pixels the source "
         "points in single precision from a radial table, the nearest pixels gathered from the "
         "input with the rows ahead prefetched, AVX2 and FMA), best against the box baseline "
         "(the input premultiplied once a frame, each box summed over a fixed 4 x 3 window in "
         "SIMD, and a summed-area table built on every thread when the frame has boxes too large "
         "for the window). The large-box scene is the same ripple at 2000 % amplitude, its "
         "boxes up to the slope limit, summed from summed-area tables on both sides. Every "
         "baseline frame is within a level of the effect's in every channel at "
      << Said(info.agreement, Percent(info.agreement.value, "%.3f %%"))
      << " of its pixels or more (a level of 8 bits, 1/255 of full scale, at every depth).\n\n";
    EffectTable(o, t);

    o << "\nThe bump map, whose frame writes a grey level a pixel and samples nothing, against "
         "the fused draft baseline:\n\n"
         "| size | depth | inline, 1 thread | inline, all cores | host calls, 1 thread | host "
         "calls, all cores |\n|---|---|---|---|---|---|\n";
    for (const char* res : kSizes) {
      for (const char* depth : kDepthNames) {
        o << "| " << res << " | " << depth;
        for (const char* path : kPaths) {
          for (const char* th : kThreads)
            o << " | " << Format(t.VsBaseline(res, depth, "draft", "bump", path, th));
        }
        o << " |\n";
      }
    }
  }

  // Targets.
  struct Limit {
    const char* path;
    const char* quality;
    const char* threads;  // null: both
    double most;
  };
  const Limit limits[] = {{"inline", "draft", nullptr, 1.3},
                          {"inline", "best", nullptr, 1.3},
                          {"host", "draft", "threads:1", 3.0},
                          {"host", "draft", "threads:all", 2.0},
                          {"host", "best", nullptr, 2.0}};
  o << "\n### Targets\n\n"
       "The ripple scene, judged at 1080p and 2160p, 8 bits and float, 1 thread and all cores "
       "unless a row says otherwise; the worst case measured.\n\n"
       "| target | measured (worst case) | |\n|---|---|---|\n";
  if (info.has_baseline) {
    for (const Limit& l : limits) {
      Extreme worst{true};
      for (const char* res : kSizes) {
        for (const char* depth : kTargetDepths) {
          for (const char* th : kThreads) {
            if (l.threads && std::string(l.threads) != th) continue;
            worst.Take(t.VsBaseline(res, depth, l.quality, "displace", l.path, th),
                       std::string(res) + " " + depth + ", " + ThreadsText(th));
          }
        }
      }
      o << "| " << PathText(l.path) << ": " << l.quality << " <= " << Format(l.most, "%.1f")
        << " x " << BaselineOf(l.quality) << " baseline"
        << (l.threads ? std::string(", ") + ThreadsText(l.threads) : "") << " | "
        << Said(worst, Format(worst.value)) << " | " << Verdict(worst, worst.value <= l.most)
        << " |\n";
    }
  }
  Extreme speed_up{false};
  for (const char* depth : kDepthNames) {
    for (const char* q : kQualities) {
      for (const char* path : kPaths) {
        speed_up.Take(t.SpeedUp("1080p", depth, q, "displace", path),
                      std::string(depth) + " " + q + ", " + PathText(path));
      }
    }
  }
  const double speed_up_goal = 0.6 * info.cores;
  const double best_1 = t.Frame("1080p", "8bit", "best", "displace", "host", "threads:1");
  const double best_all = t.Frame("1080p", "8bit", "best", "displace", "host", "threads:all");
  const double layer_1 = t.Time(std::string(kNewLayerBestBenchName) + "/threads:1");
  const double layer_all = t.Time(std::string(kNewLayerBestBenchName) + "/threads:all");
  Extreme layer{true};
  layer.Take(layer_1 / best_1, "1 thread");
  layer.Take(layer_all / best_all, "all cores");
  o << "| all-cores speed-up >= 0.6 x " << info.cores << " = " << Format(speed_up_goal, "%.1f")
    << " at 1080p, draft and best, every depth, both paths | "
    << Said(speed_up, Format(speed_up.value)) << " | "
    << Verdict(speed_up, speed_up.value >= speed_up_goal) << " |\n"
    << "| an 8 x 8 best frame of a new 1080p layer < 1 % of the full frame (host calls) | "
    << Said(layer, Percent(layer.value)) << " | " << Verdict(layer, layer.value < 0.01) << " |\n";

  if (info.has_baseline) {
    o << "\n### The floor of the host's calls\n\n"
         "One iteration call and one sampler call a pixel and nothing else (each pixel samples "
         "a third of a pixel from its own position; at best quality a box of 1.1 pixels, 2 x 2 "
         "or 3 x 3 pixels as most of the ripple's are): the frame of an effect whose own "
         "per-pixel work cost nothing on the host-call path, against the baseline, and the "
         "effect's host-call frame against it. 1080p.\n\n"
         "| depth | quality (baseline) | floor / baseline, 1 thread | all cores | effect (host "
         "calls) / floor, 1 thread | all cores |\n|---|---|---|---|---|---|\n";
    for (const char* depth : kDepthNames) {
      for (const char* q : kQualities) {
        o << "| " << depth << " | " << q << " (" << BaselineOf(q) << ")";
        for (const char* th : kThreads) {
          o << " | "
            << Format(t.Time(FloorName("1080p", depth, q, th)) /
                      t.Baseline("1080p", depth, q, "displace", th));
        }
        for (const char* th : kThreads) {
          o << " | "
            << Format(t.Frame("1080p", depth, q, "displace", "host", th) /
                      t.Time(FloorName("1080p", depth, q, th)));
        }
        o << " |\n";
      }
    }
  }

  o << "\n### Scaling\n\n"
       "Speed-up of all cores over 1 thread at 1080p, the ripple scene.\n\n"
       "| depth | quality | inline | host calls | bump map, inline | bump map, host calls | "
       "baseline |\n|---|---|---|---|---|---|---|\n";
  for (const char* depth : kDepthNames) {
    for (const char* q : kQualities) {
      const bool draft = std::string(q) == "draft";
      o << "| " << depth << " | " << q << " | "
        << Format(t.SpeedUp("1080p", depth, q, "displace", "inline")) << " | "
        << Format(t.SpeedUp("1080p", depth, q, "displace", "host")) << " | "
        << (draft ? Format(t.SpeedUp("1080p", depth, q, "bump", "inline")) : "") << " | "
        << (draft ? Format(t.SpeedUp("1080p", depth, q, "bump", "host")) : "") << " | "
        << Format(t.BaselineSpeedUp("1080p", depth, q, "displace")) << " |\n";
    }
  }

  o << "\n### Limits\n\n"
       "Two former targets, kept as measurements: what bounds them is not the effect's work.\n\n"
       "**2160p over 1080p.** The time of a 2160p frame over a 1080p one, the ripple scene. "
       "Four times the pixels: the ratio follows the machine's caches (a 1080p frame's input and "
       "output fit the 32 MB third-level cache, a 2160p one's do not) and spreads from run to "
       "run on a shared machine; the baselines' spread is the same.\n\n"
       "| depth | quality | inline, 1 thread | all cores | host calls, 1 thread | all cores | "
       "baseline, 1 thread | all cores |\n|---|---|---|---|---|---|---|---|\n";
  for (const char* depth : kDepthNames) {
    for (const char* q : kQualities) {
      o << "| " << depth << " | " << q;
      for (const char* path : kPaths) {
        for (const char* th : kThreads) {
          o << " | "
            << Format(t.Frame("2160p", depth, q, "displace", path, th) /
                      t.Frame("1080p", depth, q, "displace", path, th));
        }
      }
      for (const char* th : kThreads) {
        o << " | "
          << Format(t.Baseline("2160p", depth, q, "displace", th) /
                    t.Baseline("1080p", depth, q, "displace", th));
      }
      o << " |\n";
    }
  }

  const double draft_1 = t.Frame("1080p", "8bit", "draft", "displace", "inline", "threads:1");
  const double draft_all = t.Frame("1080p", "8bit", "draft", "displace", "inline", "threads:all");
  const double profile = t.Time(kProfileBenchName);
  const double fixed_1 = t.Time(std::string(kFixedFrameBenchName) + "/threads:1");
  const double fixed_all = t.Time(std::string(kFixedFrameBenchName) + "/threads:all");
  // The profile reads the pulse level N + 8 times, a checkout and a check-in each.
  const double checkouts = kMaxProfileSamples + kProfileMargin;
  o << "\n**Fixed work at N = 4000.** `BuildPulseProfile` alone and a whole SmartFX bump-map frame "
       "of an 8 x 8 output of a 1080p layer, as shares of a 1080p 8-bit draft frame (inline). The "
       "profile is "
    << Format(checkouts, "%.0f") << " checkouts of the pulse level, one a history sample as the "
    << "host's API has it, " << Format(profile / checkouts * 1e6, "%.1f")
    << " ns each with its check-in, one after the other on the command's thread.\n\n"
       "| work | of a 1-thread frame | of an all-cores frame |\n|---|---|---|\n"
    << "| profile alone | " << Percent(profile / draft_1) << " | " << Percent(profile / draft_all)
    << " |\n"
    << "| 8 x 8 bump frame, 1 thread | " << Percent(fixed_1 / draft_1) << " | "
    << Percent(fixed_1 / draft_all) << " |\n"
    << "| 8 x 8 bump frame, all cores | " << Percent(fixed_all / draft_1) << " | "
    << Percent(fixed_all / draft_all) << " |\n";
  return o.str();
}

}  // namespace undulor_bench

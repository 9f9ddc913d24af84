#include "bench/ratio_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <sstream>

#include "render/pulse_profile.h"

namespace undulor_bench {

namespace {

constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();

const char* const kSizes[] = {"1080p", "2160p"};
const char* const kDepthNames[] = {"8bit", "16bit", "float"};
const char* const kQualities[] = {"draft", "best"};

// The baselines each quality is measured against: the remap's nearest for draft; for
// best the remap's bilinear and the area baseline, which does the same work.
struct Against {
  const char* quality;
  const char* filter;
};
const Against kAgainst[] = {{"draft", "nearest"}, {"best", "bilinear"}, {"best", "area"}};

// The baseline whose work a quality's frame does.
const char* SameWork(const std::string& quality) { return quality == "best" ? "area" : "nearest"; }

std::string Format(double v, const char* fmt = "%.2f") {
  if (std::isnan(v)) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

std::string Percent(double v) { return std::isnan(v) ? "-" : Format(100.0 * v, "%.2f %%"); }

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
               const std::string& mode, const std::string& threads) const {
    return Time(FrameName(res, depth, quality, mode, threads));
  }
  double Baseline(const std::string& res, const std::string& depth, const std::string& filter,
                  const std::string& threads) const {
    return Time(BaselineName(res, depth, filter, threads));
  }
  double Floor(const std::string& res, const std::string& depth, const std::string& quality,
               const std::string& threads) const {
    return Time(FloorName(res, depth, quality, threads));
  }
  // Ours over a baseline of the same size, depth and threads.
  double VsBaseline(const std::string& res, const std::string& depth, const std::string& quality,
                    const std::string& filter, const std::string& mode,
                    const std::string& threads) const {
    return Frame(res, depth, quality, mode, threads) / Baseline(res, depth, filter, threads);
  }
  double SpeedUp(const std::string& res, const std::string& depth, const std::string& quality,
                 const std::string& mode) const {
    return Frame(res, depth, quality, mode, "threads:1") /
           Frame(res, depth, quality, mode, "threads:all");
  }
  double SizeRatio(const std::string& depth, const std::string& quality, const std::string& mode,
                   const std::string& threads) const {
    return Frame("2160p", depth, quality, mode, threads) /
           Frame("1080p", depth, quality, mode, threads);
  }

 private:
  const std::map<std::string, double>& times_;
};

// The worst of a set of figures with where it was measured; NaN when none was.
struct Worst {
  double value = kMissing;
  std::string where;
  bool high;  // the worst is the highest
  void Take(double v, const std::string& at) {
    if (std::isnan(v)) return;
    if (std::isnan(value) || (high ? v > value : v < value)) {
      value = v;
      where = at;
    }
  }
};

// "figure (where)", or "-" when nothing was measured.
std::string Said(const Worst& w, const std::string& figure) {
  return std::isnan(w.value) ? "-" : figure + " (" + w.where + ")";
}

std::string Verdict(bool measured, bool met) {
  if (!measured) return "not measured";
  return met ? "met" : "**not met**";
}

}  // namespace

std::string FrameName(const std::string& res, const std::string& depth,
                      const std::string& quality, const std::string& mode,
                      const std::string& threads) {
  return "frame/" + res + "/" + depth + "/" + quality + "/" + mode + "/" + threads;
}

std::string BaselineName(const std::string& res, const std::string& depth,
                         const std::string& filter, const std::string& threads) {
  return "baseline/" + res + "/" + depth + "/" + filter + "/" + threads;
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
       "repetitions).\n\n";

  if (info.has_baseline) {
    o << "### The effect against the baselines\n\n"
         "Whole SmartFX frames through `MainEntry` on the stand-in host, divided by a baseline's "
         "frame on the same image with the same threads. Draft is measured against the remap "
         "(radial table, source maps, `cv::remap` nearest); best against the remap's bilinear, "
         "which does other work, and against the area baseline, which does the same: the "
         "premultiplied frame's integral image (`cv::integral`) and, per pixel, the box average at "
         "the same source point and box size. The remap's draft frame shares "
      << Percent(info.baseline_agreement)
      << " of its pixels with the effect's; the area baseline's best frame is within one level "
         "of the effect's in every channel at "
      << Percent(info.area_agreement) << " of its pixels.\n\n"
      << "| size | depth | quality (baseline) | displace, 1 thread | displace, all cores | bump map, "
         "1 thread | bump map, all cores |\n|---|---|---|---|---|---|---|\n";
    for (const char* res : kSizes) {
      for (const char* depth : kDepthNames) {
        for (const Against& a : kAgainst) {
          o << "| " << res << " | " << depth << " | " << a.quality << " (" << a.filter << ") | "
            << Format(t.VsBaseline(res, depth, a.quality, a.filter, "displace", "threads:1")) << " | "
            << Format(t.VsBaseline(res, depth, a.quality, a.filter, "displace", "threads:all"))
            << " | " << Format(t.VsBaseline(res, depth, a.quality, a.filter, "bump", "threads:1"))
            << " | " << Format(t.VsBaseline(res, depth, a.quality, a.filter, "bump", "threads:all"))
            << " |\n";
        }
      }
    }
    o << "\n### The floor of the host's calls\n\n"
         "One iteration call and one sampler call a pixel and nothing else (each pixel samples "
         "a third of a pixel from its own position; at best quality a box of 1.1 pixels, 2 x 2 "
         "or 3 x 3 pixels as most of the ripple's are): the frame of an effect whose own "
         "per-pixel work cost nothing, against the baseline that does the same work, and the "
         "effect's frame (displace) against it.\n\n"
         "| size | depth | quality (baseline) | floor / baseline, 1 thread | all cores | effect / "
         "floor, 1 thread | all cores |\n|---|---|---|---|---|---|---|\n";
    for (const char* res : kSizes) {
      for (const char* depth : kDepthNames) {
        for (const char* q : kQualities) {
          o << "| " << res << " | " << depth << " | " << q << " (" << SameWork(q) << ") | "
            << Format(t.Floor(res, depth, q, "threads:1") / t.Baseline(res, depth, SameWork(q), "threads:1"))
            << " | "
            << Format(t.Floor(res, depth, q, "threads:all") /
                      t.Baseline(res, depth, SameWork(q), "threads:all"))
            << " | " << Format(t.Frame(res, depth, q, "displace", "threads:1") / t.Floor(res, depth, q, "threads:1"))
            << " | "
            << Format(t.Frame(res, depth, q, "displace", "threads:all") / t.Floor(res, depth, q, "threads:all"))
            << " |\n";
        }
      }
    }
    o << "\n";
  }

  o << "### Scaling\n\n"
       "Speed-up of all cores over 1 thread, and the time of a 2160p frame over a 1080p one.\n\n"
       "| depth | quality | speed-up 1080p displace | speed-up 1080p bump | speed-up 1080p "
       "baseline (same work) | 2160p / 1080p displace, 1 thread | all cores | bump, 1 thread | "
       "all cores |\n|---|---|---|---|---|---|---|---|---|\n";
  for (const char* depth : kDepthNames) {
    for (const char* q : kQualities) {
      const double base_speed_up = t.Baseline("1080p", depth, SameWork(q), "threads:1") /
                                   t.Baseline("1080p", depth, SameWork(q), "threads:all");
      o << "| " << depth << " | " << q << " | " << Format(t.SpeedUp("1080p", depth, q, "displace"))
        << " | " << Format(t.SpeedUp("1080p", depth, q, "bump")) << " | " << Format(base_speed_up)
        << " | " << Format(t.SizeRatio(depth, q, "displace", "threads:1")) << " | "
        << Format(t.SizeRatio(depth, q, "displace", "threads:all")) << " | "
        << Format(t.SizeRatio(depth, q, "bump", "threads:1")) << " | "
        << Format(t.SizeRatio(depth, q, "bump", "threads:all")) << " |\n";
    }
  }

  o << "\nThe same size ratio for the floor of the host's calls and for the baselines: what the "
       "machine's caches make of four times the pixels when nothing else changes.\n\n"
       "| depth | quality | floor, 1 thread | all cores | baseline (same work), 1 thread | all "
       "cores |\n|---|---|---|---|---|---|\n";
  for (const char* depth : kDepthNames) {
    for (const char* q : kQualities) {
      const auto floor_ratio = [&](const char* th) {
        return t.Floor("2160p", depth, q, th) / t.Floor("1080p", depth, q, th);
      };
      const auto base_ratio = [&](const char* th) {
        return t.Baseline("2160p", depth, SameWork(q), th) / t.Baseline("1080p", depth, SameWork(q), th);
      };
      o << "| " << depth << " | " << q << " | " << Format(floor_ratio("threads:1")) << " | "
        << Format(floor_ratio("threads:all")) << " | " << Format(base_ratio("threads:1")) << " | "
        << Format(base_ratio("threads:all")) << " |\n";
    }
  }

  const double draft_1 = t.Frame("1080p", "8bit", "draft", "displace", "threads:1");
  const double draft_all = t.Frame("1080p", "8bit", "draft", "displace", "threads:all");
  const double best_1 = t.Frame("1080p", "8bit", "best", "displace", "threads:1");
  const double best_all = t.Frame("1080p", "8bit", "best", "displace", "threads:all");
  const double profile = t.Time(kProfileBenchName);
  const double fixed_1 = t.Time(std::string(kFixedFrameBenchName) + "/threads:1");
  const double fixed_all = t.Time(std::string(kFixedFrameBenchName) + "/threads:all");
  const double layer_1 = t.Time(std::string(kNewLayerBestBenchName) + "/threads:1");
  const double layer_all = t.Time(std::string(kNewLayerBestBenchName) + "/threads:all");
  o << "\n### Fixed work\n\n"
       "At N = 4000, `BuildPulseProfile` alone and a whole SmartFX bump-map frame of an 8 x 8 "
       "output of a 1080p layer, as shares of a 1080p 8-bit draft frame (displace); and a whole "
       "SmartFX best-quality frame of an 8 x 8 output of a new 1080p layer (its pixels just "
       "changed), as a share of the 1080p 8-bit best frame at the same threads.\n\n"
       "| work | of a 1-thread frame | of an all-cores frame |\n|---|---|---|\n"
    << "| profile alone | " << Percent(profile / draft_1) << " | " << Percent(profile / draft_all)
    << " |\n"
    << "| 8 x 8 bump frame, 1 thread | " << Percent(fixed_1 / draft_1) << " | "
    << Percent(fixed_1 / draft_all) << " |\n"
    << "| 8 x 8 bump frame, all cores | " << Percent(fixed_all / draft_1) << " | "
    << Percent(fixed_all / draft_all) << " |\n"
    << "| 8 x 8 best frame of a new layer, same threads | " << Percent(layer_1 / best_1) << " | "
    << Percent(layer_all / best_all) << " |\n";
  // The profile reads the pulse level N + 8 times, a checkout and a check-in each.
  const double checkouts = kMaxProfileSamples + kProfileMargin;
  o << "\nThe profile alone is " << Format(checkouts, "%.0f") << " checkouts of the pulse level, "
    << Format(profile / checkouts * 1e6, "%.1f") << " ns each with its check-in; at 10 ns each "
    << "they would still be " << Percent(checkouts * 10e-6 / draft_all)
    << " of the all-cores frame.\n";

  // Targets.
  Worst draft{kMissing, "", true};
  for (const char* depth : {"8bit", "float"}) {
    for (const char* th : {"threads:1", "threads:all"}) {
      draft.Take(t.VsBaseline("1080p", depth, "draft", "nearest", "displace", th),
                 std::string(depth) + ", " + th);
    }
  }
  const double best_area = t.VsBaseline("1080p", "8bit", "best", "area", "displace", "threads:all");
  const double best_bilinear =
      t.VsBaseline("1080p", "8bit", "best", "bilinear", "displace", "threads:all");
  Worst speed_up{kMissing, "", false};
  Worst size_low{kMissing, "", false}, size_high{kMissing, "", true};
  for (const char* depth : kDepthNames) {
    for (const char* q : kQualities) {
      for (const char* mode : {"displace", "bump"}) {
        const std::string at = std::string(depth) + " " + q + " " + mode;
        speed_up.Take(t.SpeedUp("1080p", depth, q, mode), at);
        for (const char* th : {"threads:1", "threads:all"}) {
          size_low.Take(t.SizeRatio(depth, q, mode, th), at + ", " + th);
          size_high.Take(t.SizeRatio(depth, q, mode, th), at + ", " + th);
        }
      }
    }
  }
  Worst fixed{kMissing, "", true};
  fixed.Take(profile / draft_all, "profile alone");
  fixed.Take(fixed_1 / draft_all, "8 x 8 bump frame, 1 thread");
  fixed.Take(fixed_all / draft_all, "8 x 8 bump frame, all cores");
  Worst layer{kMissing, "", true};
  layer.Take(layer_1 / best_1, "1 thread");
  layer.Take(layer_all / best_all, "all cores");
  const double speed_up_goal = 0.6 * info.cores;

  o << "\n### Targets\n\n| target | measured (worst case) | |\n|---|---|---|\n"
    << "| draft 8-bit and float 1080p <= 1.5 x remap baseline (nearest), 1 thread and all cores | "
    << Said(draft, Format(draft.value)) << " | "
    << Verdict(!std::isnan(draft.value), draft.value <= 1.5) << " |\n"
    << "| best 8-bit 1080p <= 1.5 x area baseline, all cores | " << Format(best_area) << " | "
    << Verdict(!std::isnan(best_area), best_area <= 1.5) << " |\n"
    << "| best 8-bit 1080p <= 4 x bilinear baseline, all cores | " << Format(best_bilinear) << " | "
    << Verdict(!std::isnan(best_bilinear), best_bilinear <= 4.0) << " |\n"
    << "| all-cores speed-up >= 0.6 x " << info.cores << " = " << Format(speed_up_goal, "%.1f")
    << " at 1080p, draft and best, every depth | " << Said(speed_up, Format(speed_up.value))
    << " | " << Verdict(!std::isnan(speed_up.value), speed_up.value >= speed_up_goal) << " |\n"
    << "| 2160p / 1080p within 3.6 to 4.4 | " << Said(size_low, Format(size_low.value)) << " to "
    << Said(size_high, Format(size_high.value)) << " | "
    << Verdict(!std::isnan(size_low.value), size_low.value >= 3.6 && size_high.value <= 4.4)
    << " |\n"
    << "| fixed work at N = 4000 < 1 % of a 1080p draft frame, all cores | "
    << Said(fixed, Percent(fixed.value)) << "; of a 1-thread frame " << Percent(fixed_1 / draft_1)
    << " | " << Verdict(!std::isnan(fixed.value), fixed.value < 0.01) << " |\n"
    << "| an 8 x 8 best frame of a new 1080p layer < 1 % of the full frame | "
    << Said(layer, Percent(layer.value)) << " | "
    << Verdict(!std::isnan(layer.value), layer.value < 0.01) << " |\n";
  return o.str();
}

}  // namespace undulor_bench

#include "bench/ratio_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <sstream>

namespace undulor_bench {

namespace {

constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();

const char* const kSizes[] = {"1080p", "2160p"};
const char* const kDepthNames[] = {"8bit", "16bit", "float"};
const char* const kQualities[] = {"draft", "best"};

const char* FilterFor(const std::string& quality) {
  return quality == "best" ? "bilinear" : "nearest";
}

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
  double Baseline(const std::string& res, const std::string& depth, const std::string& quality,
                  const std::string& threads) const {
    return Time(BaselineName(res, depth, FilterFor(quality), threads));
  }
  // Ours over the baseline that does the same quality's work.
  double VsBaseline(const std::string& res, const std::string& depth, const std::string& quality,
                    const std::string& mode, const std::string& threads) const {
    return Frame(res, depth, quality, mode, threads) / Baseline(res, depth, quality, threads);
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
    o << "### The effect against the baseline\n\n"
         "Whole SmartFX frames through `MainEntry` on the stand-in host, divided by the baseline's "
         "frame (radial table, source maps, `cv::remap`: nearest for draft, bilinear for best) on "
         "the same image with the same threads. The baseline's draft frame shares "
      << Percent(info.baseline_agreement) << " of its pixels with the effect's.\n\n"
      << "| size | depth | quality | displace, 1 thread | displace, all cores | bump map, 1 thread "
         "| bump map, all cores |\n|---|---|---|---|---|---|---|\n";
    for (const char* res : kSizes) {
      for (const char* depth : kDepthNames) {
        for (const char* q : kQualities) {
          o << "| " << res << " | " << depth << " | " << q << " (" << FilterFor(q) << ") | "
            << Format(t.VsBaseline(res, depth, q, "displace", "threads:1")) << " | "
            << Format(t.VsBaseline(res, depth, q, "displace", "threads:all")) << " | "
            << Format(t.VsBaseline(res, depth, q, "bump", "threads:1")) << " | "
            << Format(t.VsBaseline(res, depth, q, "bump", "threads:all")) << " |\n";
        }
      }
    }
    o << "\n";
  }

  o << "### Scaling\n\n"
       "Speed-up of all cores over 1 thread, and the time of a 2160p frame over a 1080p one.\n\n"
       "| depth | quality | speed-up 1080p displace | speed-up 1080p bump | speed-up 1080p "
       "baseline | 2160p / 1080p displace, 1 thread | all cores | bump, 1 thread | all cores "
       "|\n|---|---|---|---|---|---|---|---|---|\n";
  for (const char* depth : kDepthNames) {
    for (const char* q : kQualities) {
      const double base_speed_up = t.Baseline("1080p", depth, q, "threads:1") /
                                   t.Baseline("1080p", depth, q, "threads:all");
      o << "| " << depth << " | " << q << " | " << Format(t.SpeedUp("1080p", depth, q, "displace"))
        << " | " << Format(t.SpeedUp("1080p", depth, q, "bump")) << " | " << Format(base_speed_up)
        << " | " << Format(t.SizeRatio(depth, q, "displace", "threads:1")) << " | "
        << Format(t.SizeRatio(depth, q, "displace", "threads:all")) << " | "
        << Format(t.SizeRatio(depth, q, "bump", "threads:1")) << " | "
        << Format(t.SizeRatio(depth, q, "bump", "threads:all")) << " |\n";
    }
  }

  const double draft_1 = t.Frame("1080p", "8bit", "draft", "displace", "threads:1");
  const double draft_all = t.Frame("1080p", "8bit", "draft", "displace", "threads:all");
  const double profile = t.Time(kProfileBenchName);
  const double fixed_1 = t.Time(std::string(kFixedFrameBenchName) + "/threads:1");
  const double fixed_all = t.Time(std::string(kFixedFrameBenchName) + "/threads:all");
  o << "\n### Fixed work at N = 4000\n\n"
       "Share of a 1080p 8-bit draft frame (displace) taken by `BuildPulseProfile` alone, and "
       "by a whole SmartFX bump-map frame of an 8 x 8 output of a 1080p layer.\n\n"
       "| work | of a 1-thread frame | of an all-cores frame |\n|---|---|---|\n"
    << "| profile alone | " << Percent(profile / draft_1) << " | " << Percent(profile / draft_all)
    << " |\n"
    << "| 8 x 8 bump frame, 1 thread | " << Percent(fixed_1 / draft_1) << " | "
    << Percent(fixed_1 / draft_all) << " |\n"
    << "| 8 x 8 bump frame, all cores | " << Percent(fixed_all / draft_1) << " | "
    << Percent(fixed_all / draft_all) << " |\n";

  // Targets.
  Worst draft{kMissing, "", true};
  for (const char* depth : {"8bit", "float"}) {
    for (const char* th : {"threads:1", "threads:all"}) {
      draft.Take(t.VsBaseline("1080p", depth, "draft", "displace", th),
                 std::string(depth) + ", " + th);
    }
  }
  const double best = t.VsBaseline("1080p", "8bit", "best", "displace", "threads:all");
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
  const double speed_up_goal = 0.6 * info.cores;

  o << "\n### Targets\n\n| target | measured (worst case) | |\n|---|---|---|\n"
    << "| draft 8-bit and float 1080p <= 1.5 x baseline, 1 thread and all cores | "
    << Said(draft, Format(draft.value)) << " | "
    << Verdict(!std::isnan(draft.value), draft.value <= 1.5) << " |\n"
    << "| best 8-bit 1080p <= 4 x bilinear baseline, all cores | " << Format(best) << " | "
    << Verdict(!std::isnan(best), best <= 4.0) << " |\n"
    << "| all-cores speed-up >= 0.6 x " << info.cores << " = " << Format(speed_up_goal, "%.1f")
    << " at 1080p | " << Said(speed_up, Format(speed_up.value)) << " | "
    << Verdict(!std::isnan(speed_up.value), speed_up.value >= speed_up_goal) << " |\n"
    << "| 2160p / 1080p within 3.6 to 4.4 | " << Said(size_low, Format(size_low.value)) << " to "
    << Said(size_high, Format(size_high.value)) << " | "
    << Verdict(!std::isnan(size_low.value), size_low.value >= 3.6 && size_high.value <= 4.4)
    << " |\n"
    << "| fixed work at N = 4000 < 1 % of a 1080p draft frame, all cores | "
    << Said(fixed, Percent(fixed.value)) << "; of a 1-thread frame " << Percent(fixed_1 / draft_1)
    << " | "
    << Verdict(!std::isnan(fixed.value), fixed.value < 0.01) << " |\n";
  return o.str();
}

}  // namespace undulor_bench

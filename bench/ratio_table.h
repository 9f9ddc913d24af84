// The benchmarks' names, the times they measured, and the table of ratios made from them.
#pragma once

#include <benchmark/benchmark.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

namespace undulor_bench {

constexpr char kProfileBenchName[] = "fixed/profile_n4000";
constexpr char kFixedFrameBenchName[] = "fixed/bump_frame_8x8_n4000";
constexpr char kNewLayerBestBenchName[] = "fixed/best_frame_8x8_new_layer";

// The share of a frame's pixels a baseline must give within a level of the effect's.
constexpr double kBaselineAgreement = 0.998;

// mode: displace, bump or large (the large-box scene); path: inline or host.
std::string FrameName(const std::string& res, const std::string& depth, const std::string& quality,
                      const std::string& mode, const std::string& path, const std::string& threads);
// The baseline of the quality's work (draft: the fused loop, best: the box window).
std::string BaselineName(const std::string& res, const std::string& depth,
                         const std::string& quality, const std::string& mode,
                         const std::string& threads);
std::string FloorName(const std::string& res, const std::string& depth, const std::string& quality,
                      const std::string& threads);

// Prints as the console reporter does and keeps each benchmark's time per frame, in
// milliseconds: the median of the repetitions, or the one run there was.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override;
  const std::map<std::string, double>& times() const { return times_; }

 private:
  std::map<std::string, double> times_;
};

// The lowest or highest of a set of figures, with where it was measured; NaN when none
// was.
struct Extreme {
  explicit Extreme(bool highest_wanted) : highest(highest_wanted) {}
  bool highest;
  double value = std::numeric_limits<double>::quiet_NaN();
  std::string where;
  void Take(double v, const std::string& at);
};

struct TableInfo {
  unsigned cores = 0;
  bool has_baseline = false;
  // The share of pixels within a level of the baseline's, the lowest of every check.
  Extreme agreement{false};
};

// Markdown: the effect on both paths against the baselines, the targets, the floor of
// the host's calls, the scaling with threads and with size and the fixed work. Missing
// measurements show as "-".
std::string RatioTable(const std::map<std::string, double>& times, const TableInfo& info);

}  // namespace undulor_bench

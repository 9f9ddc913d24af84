// The benchmarks' names, the times they measured, and the table of ratios made from them.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace undulor_bench {

constexpr char kProfileBenchName[] = "fixed/profile_n4000";
constexpr char kFixedFrameBenchName[] = "fixed/bump_frame_8x8_n4000";
constexpr char kNewLayerBestBenchName[] = "fixed/best_frame_8x8_new_layer";

std::string FrameName(const std::string& res, const std::string& depth,
                      const std::string& quality, const std::string& mode,
                      const std::string& threads);
std::string BaselineName(const std::string& res, const std::string& depth,
                         const std::string& filter, const std::string& threads);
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

struct TableInfo {
  unsigned cores = 0;
  bool has_baseline = false;
  double baseline_agreement = 0;  // fraction of pixels the baseline's draft frame shares
  double area_agreement = 0;  // fraction of the best frame's pixels within a level of the area baseline's
};

// Markdown: the effect against the baseline, the scaling with threads and with size,
// the fixed work's share, and each target met or not. Missing measurements show as "-".
std::string RatioTable(const std::map<std::string, double>& times, const TableInfo& info);

}  // namespace undulor_bench

// A program run to its end by the footage benchmark, as a shell would run it, with what
// the kernel counted of it: its time from start to exit, its processor time and its
// peak memory.
#pragma once

#include <string>
#include <vector>

namespace footage_bench {

struct ProcessRun {
  double seconds = 0;      // wall-clock, from the spawn to its exit
  double cpu_seconds = 0;  // user and system time of all its threads
  double peak_mib = 0;     // its largest resident set
};

// Runs `args` (args[0] looked up in PATH) with its standard output to `out` and its
// standard error to `err`; exits the benchmark, naming the program and what it said on
// `err`, when it cannot start or does not exit with status 0.
ProcessRun RunProcess(const std::vector<std::string>& args, const std::string& out,
                      const std::string& err);

// The median of `values` (not empty).
double Median(std::vector<double> values);

}  // namespace footage_bench

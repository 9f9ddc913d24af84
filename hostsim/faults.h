// Fault injection: make one host call fail on its k-th use, withhold a suite, hand out
// null where the host would hand out a suite, a handle or a world.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>

#include "host/effect_types.h"
#include "hostsim/host_calls.h"

namespace hostsim {

class Faults {
 public:
  Faults();

  // The n-th call (counting from 1, from now) of `call` returns `code` without doing its
  // work. One plan per call; a new plan replaces the old one.
  void FailNth(HostCall call, uint64_t n, PF_Err code);
  // Every call of `call` from the n-th on fails.
  void FailFrom(HostCall call, uint64_t n, PF_Err code);
  void Clear();

  // AcquireSuite of this name fails (not found) or succeeds with a null suite.
  void WithholdSuite(const std::string& name);
  void NullSuite(const std::string& name);
  bool SuiteWithheld(const std::string& name) const;
  bool SuiteNulled(const std::string& name) const;

  // in_data->pica_basicP is null on the next commands.
  bool null_basic_suite = false;
  // The World suite leaves the pixel format at "badf".
  bool pixel_format_unknown = false;
  // host_new_handle returns null; host_lock_handle finds the handle's memory null.
  bool null_handle = false;
  bool null_handle_memory = false;
  // checkout_layer_pixels / checkout_output succeed with a null world.
  bool null_layer_pixels = false;
  bool null_output = false;

  // Counts one call and says whether it must fail: 0 or the code to return. Safe to
  // call from any thread.
  PF_Err OnCall(HostCall call);
  // The same for a call the host only takes on the command's own thread (parameter
  // checkouts): no other thread counts it, so the count needs no atomic increment.
  PF_Err OnCommandThreadCall(HostCall call) {
    const size_t i = static_cast<size_t>(call);
    counts_[i].store(counts_[i].load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    if (!used_[i].load(std::memory_order_relaxed)) used_[i].store(true, std::memory_order_relaxed);
    return plans_[i].armed.load(std::memory_order_acquire) ? Planned(plans_[i]) : PF_Err_NONE;
  }
  // The same for the per-pixel calls (samplers, sqrt): they are only marked as used,
  // and counted exactly only while a plan is armed for them or `count_hot_calls` is
  // set, so that the threads of an iteration do not contend on one counter.
  PF_Err OnHotCall(HostCall call) { return MarkHotCall(call) ? PF_Err_NONE : OnCall(call); }
  // Marks a per-pixel call used and says whether that was all there was to do for it
  // (no count kept, no plan armed): the samplers then take a path without calls.
  bool MarkHotCall(HostCall call) {
    const size_t i = static_cast<size_t>(call);
    if (!used_[i].load(std::memory_order_relaxed)) used_[i].store(true, std::memory_order_relaxed);
    return !count_hot_calls && !plans_[i].armed.load(std::memory_order_relaxed);
  }
  bool count_hot_calls = false;

  uint64_t Count(HostCall call) const;
  bool Used(HostCall call) const;
  void ResetCounts();

 private:
  struct Plan {
    std::atomic<bool> armed{false};
    std::atomic<uint64_t> seen{0};
    uint64_t first = 0;
    bool from_on = false;
    PF_Err code = 0;
  };
  // An armed plan's answer to one more call.
  static PF_Err Planned(Plan& plan);

  std::array<std::atomic<uint64_t>, kHostCallCount> counts_;
  std::array<std::atomic<bool>, kHostCallCount> used_;
  std::array<Plan, kHostCallCount> plans_;
  mutable std::mutex mutex_;
  std::set<std::string> withheld_;
  std::set<std::string> nulled_;
};

}  // namespace hostsim

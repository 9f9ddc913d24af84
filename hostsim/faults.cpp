#include "hostsim/faults.h"

namespace hostsim {

Faults::Faults() { ResetCounts(); }

void Faults::FailNth(HostCall call, uint64_t n, PF_Err code) {
  Plan& plan = plans_[static_cast<size_t>(call)];
  plan.armed.store(false);
  plan.seen.store(0);
  plan.first = n;
  plan.from_on = false;
  plan.code = code;
  plan.armed.store(true);
}

void Faults::FailFrom(HostCall call, uint64_t n, PF_Err code) {
  FailNth(call, n, code);
  plans_[static_cast<size_t>(call)].from_on = true;
}

void Faults::Clear() {
  for (Plan& plan : plans_) plan.armed.store(false);
  std::lock_guard<std::mutex> lock(mutex_);
  withheld_.clear();
  nulled_.clear();
  null_basic_suite = pixel_format_unknown = false;
  null_handle = null_handle_memory = null_layer_pixels = null_output = false;
}

void Faults::WithholdSuite(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  withheld_.insert(name);
}

void Faults::NullSuite(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  nulled_.insert(name);
}

bool Faults::SuiteWithheld(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return withheld_.count(name) != 0;
}

bool Faults::SuiteNulled(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return nulled_.count(name) != 0;
}

PF_Err Faults::OnCall(HostCall call) {
  const size_t i = static_cast<size_t>(call);
  counts_[i].fetch_add(1, std::memory_order_relaxed);
  used_[i].store(true, std::memory_order_relaxed);
  Plan& plan = plans_[i];
  if (!plan.armed.load(std::memory_order_acquire)) return 0;
  return Planned(plan);
}

PF_Err Faults::Planned(Plan& plan) {
  const uint64_t n = plan.seen.fetch_add(1) + 1;
  if (n == plan.first || (plan.from_on && n > plan.first)) return plan.code;
  return 0;
}

uint64_t Faults::Count(HostCall call) const {
  return counts_[static_cast<size_t>(call)].load(std::memory_order_relaxed);
}

bool Faults::Used(HostCall call) const {
  return used_[static_cast<size_t>(call)].load(std::memory_order_relaxed);
}

void Faults::ResetCounts() {
  for (auto& c : counts_) c.store(0);
  for (auto& u : used_) u.store(false);
}

}  // namespace hostsim

#include "openfx/host_pool.h"

#include "entry/main_entry.h"
#include "openfx/host_suites.h"
#include "openfx/ofx_failure.h"

namespace undulor_ofx {

HostPool::Lease::~Lease() {
  if (!entry_) return;
  if (!keep_) {
    // The failed frame has reported what it broke; what its end finds belongs to it.
    try {
      entry_->host->EndInstance();
    } catch (...) {
    }
    return;
  }
  try {
    std::lock_guard<std::mutex> lock(pool_.mutex_);
    pool_.idle_.push_back(std::move(entry_));
  } catch (...) {
    // No room to keep it idle (a destructor must not throw): the host goes now instead.
    entry_.reset();
  }
}

void HostPool::Clear() noexcept {
  std::lock_guard<std::mutex> lock(mutex_);
  idle_.clear();
}

std::vector<std::string> HostPool::EndAll() {
  std::vector<std::unique_ptr<Entry>> idle;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    idle.swap(idle_);
  }
  std::vector<std::string> broken;
  for (const auto& entry : idle) {
    for (std::string& line : entry->host->EndInstance()) broken.push_back(std::move(line));
  }
  return broken;
}

HostPool::Lease HostPool::Take() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!idle_.empty()) {
      std::unique_ptr<Entry> entry = std::move(idle_.back());
      idle_.pop_back();
      return Lease(*this, std::move(entry));
    }
  }
  auto entry = std::make_unique<Entry>();
  entry->threads = std::make_shared<HostThreads>(Suites().threads);
  hostsim::HostSettings settings;
  // Inside the OpenFX host's process: a broken rule fails the frame, never the program;
  // the frame reports it.
  settings.in_process = true;
  settings.print_violations = false;
  settings.workers = entry->threads;
  // The effect reaches the stand-in host's iteration and samplers a row at a time.
  settings.inline_suite = true;
  entry->host = std::make_unique<hostsim::Host>(MainEntry, settings);
  // Nobody reads the record of the effect's calls here, and it would grow by every frame.
  entry->host->trace().enabled = false;
  const PF_Err err = entry->host->Setup();
  const std::vector<std::string> broken = entry->host->TakeViolations();
  if (err || !broken.empty()) {
    entry->host->EndInstance();
    throw OfxFailure(kOfxStatFailed,
                     "the effect refused its setup (" +
                         (broken.empty() ? "error " + std::to_string(err) : broken.front()) + ")");
  }
  return Lease(*this, std::move(entry));
}

}  // namespace undulor_ofx

#include "tools/undulor_render/run/read_ahead.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "tools/undulor_render/common/stopwatch.h"

namespace undulor_render {

ReadAhead::ReadAhead(Footage& footage, std::vector<long long> frames, const ReadAheadLimits& limits)
    : footage_(footage), frames_(std::move(frames)) {
  unsigned threads = 1;
  if (footage_.concurrent_reads()) {
    threads = limits.threads > 0 ? limits.threads : std::max(1u, std::thread::hardware_concurrency());
  }
  threads = static_cast<unsigned>(std::min<size_t>(threads, std::max<size_t>(frames_.size(), 1)));
  window_ = limits.frames > 0 ? limits.frames : size_t(threads) + 1;
  readers_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) readers_.emplace_back([this] { Read(); });
}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  claimable_.notify_all();
  for (std::thread& t : readers_) t.join();
}

bool ReadAhead::more() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return taken_ < frames_.size() && !failure_;
}

double ReadAhead::busy_seconds() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return busy_;
}

void ReadAhead::Read() {
  while (true) {
    size_t position = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      claimable_.wait(lock, [&] {
        return stopping_ || claimed_ >= frames_.size() || claimed_ < taken_ + window_;
      });
      if (stopping_ || claimed_ >= frames_.size()) return;
      position = claimed_++;
    }
    const Clock::time_point start = Clock::now();
    Result result;
    try {
      result.image = footage_.ReadFrame(frames_[position]);
    } catch (...) {
      result.failure = std::current_exception();
    }
    const double busy = SecondsSince(start);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      busy_ += busy;
      if (result.failure) stopping_ = true;  // nothing after a failed frame is read
      results_.emplace(position, std::move(result));
    }
    ready_.notify_all();
    claimable_.notify_all();
  }
}

InputImage ReadAhead::Next() {
  const Clock::time_point start = Clock::now();
  std::unique_lock<std::mutex> lock(mutex_);
  if (failure_) std::rethrow_exception(failure_);
  if (taken_ >= frames_.size()) throw std::logic_error("ReadAhead::Next past the last frame");
  const size_t position = taken_;
  // Readers claim positions in order and finish what they claimed, and a failure is
  // thrown before any later position is asked for: this position comes.
  ready_.wait(lock, [&] { return results_.count(position) > 0; });
  waited_ += SecondsSince(start);
  auto it = results_.find(position);
  Result result = std::move(it->second);
  results_.erase(it);
  ++taken_;
  if (result.failure) failure_ = result.failure;
  lock.unlock();
  claimable_.notify_all();
  if (result.failure) std::rethrow_exception(result.failure);
  return std::move(result.image);
}

}  // namespace undulor_render

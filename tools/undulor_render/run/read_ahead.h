// The frames a render needs, read on threads of their own a few frames ahead of the
// renderer, and handed over in order. A frame's read is begun for one frame at a time,
// in the list's order (a video decodes its picture then), and finished on the reader's
// thread beside the others (the picture converted, a sequence's file read whole). What
// a read gives is the caller's to choose: the footage's image, or the image already
// made into the host's world.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "tools/undulor_render/common/stopwatch.h"
#include "tools/undulor_render/footage/footage.h"

namespace undulor_render {

struct ReadAheadLimits {
  unsigned threads = 0;  // readers where the footage allows several; 0: one a core
  size_t frames = 0;     // frames read and not yet taken, at most; 0: one more than readers
};

template <class Result>
class ReadAhead {
 public:
  // Begins frame `frame`'s read and returns the work that finishes it.
  using Start = std::function<std::function<Result()>(long long frame)>;

  // Starts reading `frames` (footage frame numbers, in the order they will be taken).
  ReadAhead(Start start, std::vector<long long> frames, const ReadAheadLimits& limits = {});
  // The footage's images, read as Footage::StartRead splits them. `footage` must outlive
  // this.
  ReadAhead(Footage& footage, std::vector<long long> frames, const ReadAheadLimits& limits = {})
      : ReadAhead([&footage](long long f) { return footage.StartRead(f); }, std::move(frames),
                  limits) {}
  // Stops the readers; frames read and not taken are let go.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The next frame of the list, waiting for it if it is not read yet. Throws the
  // failure of reading it; no frame after a failed one is read.
  Result Next();
  // True while frames remain to be taken.
  bool more() const;

  unsigned threads() const { return static_cast<unsigned>(readers_.size()); }
  // Seconds the readers spent reading, all together, and the taker spent waiting.
  double busy_seconds() const;
  double waited_seconds() const { return waited_; }

 private:
  struct Done {
    Result result;
    std::exception_ptr failure;
  };

  void ReadLoop();

  const Start start_;
  const std::vector<long long> frames_;
  size_t window_;
  mutable std::mutex mutex_;
  std::condition_variable claimable_;  // a frame taken, or stopping
  std::condition_variable turn_;       // a read begun, or stopping
  std::condition_variable ready_;      // a frame read
  std::map<size_t, Done> done_;        // by position in frames_
  size_t claimed_ = 0;                 // positions given to readers
  size_t started_ = 0;                 // positions whose reads are begun
  size_t taken_ = 0;                   // positions handed over
  bool stopping_ = false;
  std::exception_ptr failure_;         // the one thrown, thrown again by a later Next
  double busy_ = 0;
  double waited_ = 0;
  std::vector<std::thread> readers_;
};

ReadAhead(Footage&, std::vector<long long>)->ReadAhead<InputImage>;
ReadAhead(Footage&, std::vector<long long>, const ReadAheadLimits&)->ReadAhead<InputImage>;

template <class Result>
ReadAhead<Result>::ReadAhead(Start start, std::vector<long long> frames,
                             const ReadAheadLimits& limits)
    : start_(std::move(start)), frames_(std::move(frames)) {
  unsigned threads =
      limits.threads > 0 ? limits.threads : std::max(1u, std::thread::hardware_concurrency());
  threads = static_cast<unsigned>(std::min<size_t>(threads, std::max<size_t>(frames_.size(), 1)));
  window_ = limits.frames > 0 ? limits.frames : size_t(threads) + 1;
  readers_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) readers_.emplace_back([this] { ReadLoop(); });
}

template <class Result>
ReadAhead<Result>::~ReadAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  claimable_.notify_all();
  turn_.notify_all();
  for (std::thread& t : readers_) t.join();
}

template <class Result>
bool ReadAhead<Result>::more() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return taken_ < frames_.size() && !failure_;
}

template <class Result>
double ReadAhead<Result>::busy_seconds() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return busy_;
}

template <class Result>
void ReadAhead<Result>::ReadLoop() {
  while (true) {
    size_t position = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    claimable_.wait(lock, [&] {
      return stopping_ || claimed_ >= frames_.size() || claimed_ < taken_ + window_;
    });
    if (stopping_ || claimed_ >= frames_.size()) return;
    position = claimed_++;
    // Reads begin in the list's order, one at a time. A reader left waiting when a read
    // fails stops: its frame is never asked for.
    turn_.wait(lock, [&] { return stopping_ || started_ == position; });
    if (stopping_) return;
    lock.unlock();

    const Clock::time_point start = Clock::now();
    Done done;
    std::function<Result()> work;
    try {
      work = start_(frames_[position]);
    } catch (...) {
      done.failure = std::current_exception();
    }
    lock.lock();
    ++started_;
    if (done.failure) stopping_ = true;  // nothing after a failed frame is read
    lock.unlock();
    turn_.notify_all();
    if (!done.failure) {
      try {
        done.result = work();
      } catch (...) {
        done.failure = std::current_exception();
      }
    }
    const double busy = SecondsSince(start);
    lock.lock();
    busy_ += busy;
    if (done.failure) stopping_ = true;
    done_.emplace(position, std::move(done));
    lock.unlock();
    ready_.notify_all();
    claimable_.notify_all();
    turn_.notify_all();
  }
}

template <class Result>
Result ReadAhead<Result>::Next() {
  const Clock::time_point start = Clock::now();
  std::unique_lock<std::mutex> lock(mutex_);
  if (failure_) std::rethrow_exception(failure_);
  if (taken_ >= frames_.size()) throw std::logic_error("ReadAhead::Next past the last frame");
  const size_t position = taken_;
  // Readers claim positions in order and finish what they claimed, and a failure is
  // thrown before any later position is asked for: this position comes.
  ready_.wait(lock, [&] { return done_.count(position) > 0; });
  waited_ += SecondsSince(start);
  auto it = done_.find(position);
  Done done = std::move(it->second);
  done_.erase(it);
  ++taken_;
  if (done.failure) failure_ = done.failure;
  lock.unlock();
  claimable_.notify_all();
  if (done.failure) std::rethrow_exception(done.failure);
  return std::move(done.result);
}

}  // namespace undulor_render

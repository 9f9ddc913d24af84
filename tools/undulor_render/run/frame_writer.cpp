#include "tools/undulor_render/run/frame_writer.h"

#include <algorithm>
#include <chrono>

#include "tools/undulor_render/common/stopwatch.h"

namespace undulor_render {

FrameWriter::FrameWriter(const FrameWriterLimits& limits) {
  unsigned threads = limits.threads;
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  max_frames_ = limits.max_frames > 0 ? limits.max_frames : size_t(threads) * 2;
  max_bytes_ = limits.max_bytes;
  workers_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
}

FrameWriter::~FrameWriter() { Stop(); }

void FrameWriter::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    in_flight_ -= queue_.size();
    queue_.clear();
  }
  work_.notify_all();
  for (std::thread& t : workers_) {
    if (t.joinable()) t.join();
  }
}

void FrameWriter::ThrowFailureLocked() {
  if (failure_) std::rethrow_exception(failure_);
}

void FrameWriter::Submit(long long frame, size_t bytes, Job write) {
  const Clock::time_point start = Clock::now();
  std::unique_lock<std::mutex> lock(mutex_);
  room_.wait(lock, [&] {
    return failure_ || in_flight_ == 0 ||
           (in_flight_ < max_frames_ && bytes_ + bytes <= max_bytes_);
  });
  stats_.waited_seconds += SecondsSince(start);
  ThrowFailureLocked();
  queue_.push_back({frame, bytes, std::move(write)});
  ++in_flight_;
  bytes_ += bytes;
  lock.unlock();
  work_.notify_one();
}

FrameWriterStats FrameWriter::Finish() {
  const Clock::time_point start = Clock::now();
  std::unique_lock<std::mutex> lock(mutex_);
  room_.wait(lock, [&] { return in_flight_ == 0; });
  stats_.waited_seconds += SecondsSince(start);
  ThrowFailureLocked();
  return stats_;
}

long long FrameWriter::written() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stats_.frames;
}

void FrameWriter::Work() {
  while (true) {
    Task task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and nothing left that may start
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    const Clock::time_point start = Clock::now();
    std::exception_ptr failure;
    try {
      task.write();
    } catch (...) {
      failure = std::current_exception();
    }
    task.write = nullptr;  // the frame's pixels go now, before its room is given back
    const double busy = SecondsSince(start);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stats_.busy_seconds += busy;
      if (failure) {
        if (!failure_ || task.frame < failed_frame_) {
          failure_ = failure;
          failed_frame_ = task.frame;
        }
        // Nothing more starts once a frame has failed.
        in_flight_ -= queue_.size();
        for (const Task& t : queue_) bytes_ -= t.bytes;
        queue_.clear();
      } else {
        ++stats_.frames;
      }
      --in_flight_;
      bytes_ -= task.bytes;
    }
    room_.notify_all();
  }
}

}  // namespace undulor_render

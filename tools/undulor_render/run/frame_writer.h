// Finished frames written on other threads while the next ones render: each frame's
// write is a job that owns its pixels, run by a pool of writer threads, with the frames
// waiting or in flight bounded in number and bytes, and each frame's memory released as
// soon as it is written. For image sequences, whose frames are files of their own; a
// video is written in order by its encoder instead.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace undulor_render {

struct FrameWriterLimits {
  unsigned threads = 0;          // writer threads; 0: one a core
  size_t max_frames = 0;         // frames waiting or in flight; 0: two a thread
  size_t max_bytes = size_t(1) << 30;  // their bytes; one frame is let in whatever its size
};

struct FrameWriterStats {
  long long frames = 0;   // written
  double busy_seconds = 0;    // spent writing, all threads together
  double waited_seconds = 0;  // the caller spent waiting for room or for the last frames
};

class FrameWriter {
 public:
  // Writes one frame, throwing on failure; it owns the frame's pixels, which go with it.
  using Job = std::function<void()>;

  explicit FrameWriter(const FrameWriterLimits& limits = {});
  // Frames not yet started are dropped, those in flight finished: each frame's file is
  // whole or absent.
  ~FrameWriter();
  FrameWriter(const FrameWriter&) = delete;
  FrameWriter& operator=(const FrameWriter&) = delete;

  // Queues frame `frame`'s write, `bytes` its size in memory, waiting while the limits
  // are reached. Throws the failure of an earlier frame; once one has failed, no frame
  // more is started.
  void Submit(long long frame, size_t bytes, Job write);
  // Waits for every frame; throws the failure of the lowest-numbered frame that failed.
  FrameWriterStats Finish();

  unsigned threads() const { return static_cast<unsigned>(workers_.size()); }
  // Written so far; any thread may ask.
  long long written() const;

 private:
  struct Task {
    long long frame;
    size_t bytes;
    Job write;
  };

  void Work();
  void ThrowFailureLocked();
  void Stop();

  size_t max_frames_, max_bytes_;
  mutable std::mutex mutex_;
  std::condition_variable work_;  // a task queued, or stopping
  std::condition_variable room_;  // a task done
  std::deque<Task> queue_;
  size_t in_flight_ = 0;  // queued or running
  size_t bytes_ = 0;      // theirs
  bool stopping_ = false;
  std::exception_ptr failure_;
  long long failed_frame_ = 0;
  FrameWriterStats stats_;
  std::vector<std::thread> workers_;
};

}  // namespace undulor_render

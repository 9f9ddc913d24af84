// Worker threads for pixel iteration: started with the host (or once for a process whose
// hosts share them), reused by every iteration. The calling thread works too.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "hostsim/workers.h"

namespace hostsim {

class ThreadPool final : public Workers {
 public:
  // 0 means every core.
  static unsigned Resolve(unsigned requested);

  explicit ThreadPool(unsigned threads);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  unsigned thread_count() const override { return static_cast<unsigned>(workers_.size()) + 1; }

  // One Run at a time: a second caller waits for the first to finish.
  void Run(size_t count, const std::function<void(size_t)>& task) override;

 private:
  // One Run's tasks, on the caller's stack while it runs.
  struct Job {
    const std::function<void(size_t)>* task;
    size_t count;
    std::atomic<size_t> next{0};
    std::atomic<size_t> unfinished;
  };

  void WorkerLoop();
  static void RunTasks(Job& job);

  std::vector<std::thread> workers_;
  std::mutex run_mutex_;  // one Run at a time

  // A new job is announced by a new generation. Workers look for one for a while after
  // finishing a job before they sleep: frames and the iterations within them follow each
  // other closely, and waking a sleeping thread costs more than the work of a band.
  std::atomic<uint64_t> generation_{0};
  std::atomic<Job*> job_{nullptr};
  // Workers that may be reading job_: a Run waits for none to be before it returns.
  std::atomic<unsigned> active_{0};
  std::atomic<bool> stop_{false};

  std::mutex mutex_;  // for sleeping and waking
  std::condition_variable wake_;
  unsigned sleepers_ = 0;
};

}  // namespace hostsim

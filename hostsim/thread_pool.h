// The host's worker threads for pixel iteration: started with the host, reused by every
// iteration. The calling thread works too.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace hostsim {

struct HostState;

class ThreadPool {
 public:
  // 0 means every core.
  static unsigned Resolve(unsigned requested);

  explicit ThreadPool(unsigned threads);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Threads that run tasks, the caller included.
  unsigned thread_count() const { return static_cast<unsigned>(workers_.size()) + 1; }

  // Runs task(i) for every i in [0, count) and returns when all have finished. Workers
  // see `host` as their current host while they run. One Run at a time.
  void Run(size_t count, HostState* host, const std::function<void(size_t)>& task);

 private:
  void WorkerLoop();
  void RunTasks(const std::function<void(size_t)>& task, size_t count);

  std::vector<std::thread> workers_;
  std::mutex run_mutex_;  // one Run at a time

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  bool stop_ = false;
  uint64_t generation_ = 0;
  size_t active_workers_ = 0;

  // The job being run.
  const std::function<void(size_t)>* task_ = nullptr;
  HostState* host_ = nullptr;
  size_t count_ = 0;
  std::atomic<size_t> next_{0};
};

}  // namespace hostsim

#include "hostsim/thread_pool.h"

#include "hostsim/host_state.h"

namespace hostsim {

unsigned ThreadPool::Resolve(unsigned requested) {
  if (requested) return requested;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores ? cores : 1;
}

ThreadPool::ThreadPool(unsigned threads) {
  const unsigned n = Resolve(threads);
  workers_.reserve(n - 1);
  for (unsigned i = 1; i < n; ++i) workers_.emplace_back([this] { WorkerLoop(); });
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void ThreadPool::RunTasks(const std::function<void(size_t)>& task, size_t count) {
  for (size_t i = next_.fetch_add(1); i < count; i = next_.fetch_add(1)) task(i);
}

void ThreadPool::WorkerLoop() {
  uint64_t seen = 0;
  for (;;) {
    const std::function<void(size_t)>* task;
    size_t count;
    HostState* host;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      seen = generation_;
      ++active_workers_;
      // The job cannot change while a worker is active: Run waits for none to be.
      task = task_;
      count = count_;
      host = host_;
    }
    if (task) {
      CurrentHostScope scope(host);
      RunTasks(*task, count);
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --active_workers_;
    }
    finished_.notify_all();
  }
}

void ThreadPool::Run(size_t count, HostState* host, const std::function<void(size_t)>& task) {
  if (count == 0) return;
  std::lock_guard<std::mutex> run_lock(run_mutex_);
  if (workers_.empty() || count == 1) {
    CurrentHostScope scope(host);
    for (size_t i = 0; i < count; ++i) task(i);
    return;
  }
  {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&] { return active_workers_ == 0; });
    task_ = &task;
    host_ = host;
    count_ = count;
    next_.store(0);
    ++generation_;
  }
  wake_.notify_all();
  {
    CurrentHostScope scope(host);
    RunTasks(task, count);
  }
  // Every task has been taken; wait for the workers still running one. A worker that
  // wakes late finds no task left and only passes through.
  std::unique_lock<std::mutex> lock(mutex_);
  finished_.wait(lock, [&] { return active_workers_ == 0; });
  task_ = nullptr;
  count_ = 0;
}

}  // namespace hostsim

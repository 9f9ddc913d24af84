#include "hostsim/thread_pool.h"

#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace hostsim {

namespace {

// How long a worker looks for the next job before it sleeps.
constexpr std::chrono::microseconds kSpinTime{200};

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}

}  // namespace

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
    stop_.store(true);
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void ThreadPool::RunTasks(Job& job) {
  for (size_t i = job.next.fetch_add(1); i < job.count; i = job.next.fetch_add(1)) {
    (*job.task)(i);
    job.unfinished.fetch_sub(1, std::memory_order_release);
  }
}

void ThreadPool::WorkerLoop() {
  uint64_t seen = 0;
  for (;;) {
    const auto deadline = std::chrono::steady_clock::now() + kSpinTime;
    for (unsigned k = 0; generation_.load(std::memory_order_acquire) == seen && !stop_.load(); ++k) {
      if ((k & 63) == 63 && std::chrono::steady_clock::now() > deadline) {
        std::unique_lock<std::mutex> lock(mutex_);
        ++sleepers_;
        wake_.wait(lock, [&] { return stop_.load() || generation_.load() != seen; });
        --sleepers_;
        break;
      }
      Pause();
    }
    if (stop_.load()) return;
    seen = generation_.load(std::memory_order_acquire);
    // Counted before the job is read, so that a Run that has taken its job back waits
    // for this worker, or this worker finds no job.
    active_.fetch_add(1);
    if (Job* job = job_.load()) RunTasks(*job);
    active_.fetch_sub(1);
  }
}

void ThreadPool::Run(size_t count, const std::function<void(size_t)>& task) {
  if (count == 0) return;
  std::lock_guard<std::mutex> run_lock(run_mutex_);
  if (workers_.empty() || count == 1) {
    for (size_t i = 0; i < count; ++i) task(i);
    return;
  }
  Job job;
  job.task = &task;
  job.count = count;
  job.unfinished.store(count);
  job_.store(&job);
  generation_.fetch_add(1, std::memory_order_release);
  {
    // A worker that found no new generation sleeps only with the mutex held, so it is
    // either counted here or sees the new generation.
    std::lock_guard<std::mutex> lock(mutex_);
    if (sleepers_) wake_.notify_all();
  }
  RunTasks(job);
  // Every task has been taken; wait for those still running, then for every worker to
  // let go of the job.
  while (job.unfinished.load(std::memory_order_acquire) != 0) Pause();
  job_.store(nullptr);
  while (active_.load() != 0) Pause();
}

}  // namespace hostsim

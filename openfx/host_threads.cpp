#include "openfx/host_threads.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>

namespace undulor_ofx {

namespace {

struct Job {
  const std::function<void(size_t)>* task;
  const std::function<void()>* before;
  size_t count;
  std::atomic<size_t> next{0};
  std::mutex error_mutex;
  std::exception_ptr error;
};

// Each of the host's threads takes the next task until none is left.
void RunTasks(Job& job) {
  for (;;) {
    const size_t i = job.next.fetch_add(1);
    if (i >= job.count) return;
    try {
      if (*job.before) (*job.before)();
      (*job.task)(i);
    } catch (...) {
      std::lock_guard<std::mutex> lock(job.error_mutex);
      if (!job.error) job.error = std::current_exception();
      job.next.store(job.count);
      return;
    }
  }
}

void ThreadMain(unsigned int, unsigned int, void* arg) { RunTasks(*static_cast<Job*>(arg)); }

}  // namespace

HostThreads::HostThreads(const OfxMultiThreadSuiteV1* suite) : suite_(suite) {
  unsigned int cpus = 1;
  if (suite_ && suite_->multiThreadNumCPUs(&cpus) == kOfxStatOK && cpus > 1) threads_ = cpus;
}

void HostThreads::Run(size_t count, const std::function<void(size_t)>& task) {
  Job job;
  job.task = &task;
  job.before = &before_;
  job.count = count;
  const unsigned want = static_cast<unsigned>(std::min<size_t>(threads_, count));
  // A spawned thread may not spawn others; the host may also refuse, and then the
  // calling thread does what its threads did not start.
  if (want > 1 && !suite_->multiThreadIsSpawnedThread()) {
    suite_->multiThread(ThreadMain, want, &job);
  }
  RunTasks(job);
  if (job.error) std::rethrow_exception(job.error);
}

}  // namespace undulor_ofx

// Who runs the host's bands of pixel work: the host's own pool, a pool that several
// hosts in one process share, or the threads of a program the host runs inside.
#pragma once

#include <cstddef>
#include <functional>

namespace hostsim {

class Workers {
 public:
  virtual ~Workers() = default;

  // Threads that run tasks at once, the caller's included.
  virtual unsigned thread_count() const = 0;

  // Runs task(i) for every i in [0, count) and returns when all have finished. Tasks
  // may run on any thread, the caller's among them; several hosts may call at once.
  virtual void Run(size_t count, const std::function<void(size_t)>& task) = 0;
};

}  // namespace hostsim

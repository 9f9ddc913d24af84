// The stand-in host's bands on the OpenFX host's threads (its multi-thread suite), so
// that a frame's rows spread over the host's threads and the plug-in starts none of its
// own. Without the suite, or on a thread the suite spawned, the bands run on the calling
// thread.
#pragma once

#include <functional>

#include "hostsim/workers.h"
#include "openfx/api/ofx_multi_thread.h"

namespace undulor_ofx {

class HostThreads final : public hostsim::Workers {
 public:
  explicit HostThreads(const OfxMultiThreadSuiteV1* suite);

  unsigned thread_count() const override { return threads_; }

  // Tasks that throw stop the others from starting; the first exception is thrown here
  // once every thread has returned, as nothing may unwind through the host.
  void Run(size_t count, const std::function<void(size_t)>& task) override;

  // Called before each task, on the thread that runs it (the frame's abort watch).
  void SetBeforeTask(std::function<void()> before) { before_ = std::move(before); }

 private:
  const OfxMultiThreadSuiteV1* suite_;
  unsigned threads_ = 1;
  std::function<void()> before_;
};

}  // namespace undulor_ofx

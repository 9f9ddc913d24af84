#include "frei0r/shared_workers.h"

#include <mutex>

#include "hostsim/thread_pool.h"

namespace undulor_frei0r {

namespace {

std::mutex g_mutex;
// Also released when the host unloads the filter without f0r_deinit: the pool's
// destructor joins its threads before the code they run goes away.
std::shared_ptr<hostsim::Workers> g_workers;

}  // namespace

std::shared_ptr<hostsim::Workers> SharedWorkers() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_workers) g_workers = std::make_shared<hostsim::ThreadPool>(0);
  return g_workers;
}

void ReleaseSharedWorkers() {
  std::shared_ptr<hostsim::Workers> last;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    last.swap(g_workers);
  }
  // Joined here, outside the lock, when no instance holds the pool any more.
}

}  // namespace undulor_frei0r

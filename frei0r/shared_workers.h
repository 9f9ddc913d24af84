// The worker threads every instance of the filter in a process shares. MLT's parallel
// export makes one instance per render thread: a pool each would run cores x instances
// threads.
#pragma once

#include <memory>

#include "hostsim/workers.h"

namespace undulor_frei0r {

// The process's pool, started on first use with a thread a core.
std::shared_ptr<hostsim::Workers> SharedWorkers();

// f0r_deinit: the pool stops once the last instance that holds it is gone (at once,
// when the host destroyed its instances first, as frei0r asks). A later frame starts
// a new one.
void ReleaseSharedWorkers();

}  // namespace undulor_frei0r

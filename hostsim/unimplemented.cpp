#include "hostsim/unimplemented.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "hostsim/host_state.h"

namespace hostsim {

void ReportUnimplemented(const char* name) {
  const std::string what =
      std::string("the effect called ") + name + ", which the stand-in host does not implement";
  if (HostState* state = CurrentHost()) {
    state->Violation(what);
    return;
  }
  // A call from a thread no host knows: fatal, unless the host runs inside another
  // program, whose process it must never end.
  std::fprintf(stderr, "stand-in host: %s\n", what.c_str());
  if (!g_in_process.load()) std::abort();
}

PF_Err UnimplementedApp(PF_ProgPtr, A_long, ...) {
  ReportUnimplemented("utils->app");
  return PF_Err_INVALID_CALLBACK;
}

}  // namespace hostsim

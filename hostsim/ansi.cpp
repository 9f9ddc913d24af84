// The ANSI callbacks: square root, formatting, string copy.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "hostsim/host_state.h"

namespace hostsim {

namespace {

A_FpLong HostSqrt(A_FpLong x) {
  if (HostState* state = CurrentHost()) state->faults.OnHotCall(HostCall::kSqrt);
  return std::sqrt(x);
}

// Like the C library's, the host's sprintf writes without a bound: the caller sizes
// the buffer.
A_long HostSprintf(A_char* buffer, const A_char* format, ...) {
  if (HostState* state = CurrentHost()) {
    state->faults.OnCall(HostCall::kSprintf);
    state->trace.Record(EventBuilder(HostCall::kSprintf).Str("format", format).Done(0));
  }
  va_list args;
  va_start(args, format);
  const int n = std::vsprintf(buffer, format, args);
  va_end(args);
  return n;
}

A_char* HostStrcpy(A_char* dest, const A_char* src) {
  if (HostState* state = CurrentHost()) {
    state->faults.OnCall(HostCall::kStrcpy);
    state->trace.Record(EventBuilder(HostCall::kStrcpy).Int("length", std::strlen(src)).Done(0));
  }
  return std::strcpy(dest, src);
}

}  // namespace

void InstallAnsiCallbacks(PF_ANSICallbacks& ansi) {
  ansi.sqrt = HostSqrt;
  ansi.sprintf = HostSprintf;
  ansi.strcpy = HostStrcpy;
}

}  // namespace hostsim

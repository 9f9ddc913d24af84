// The ANSI callbacks: the C library's mathematics, formatting and string copy. Only the
// square root is counted (the effect's one per-pixel call here); the others are the C
// library's functions as they are.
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
  ansi = PF_ANSICallbacks{};
  ansi.atan = [](A_FpLong x) -> A_FpLong { return std::atan(x); };
  ansi.atan2 = [](A_FpLong y, A_FpLong x) -> A_FpLong { return std::atan2(y, x); };
  ansi.ceil = [](A_FpLong x) -> A_FpLong { return std::ceil(x); };
  ansi.cos = [](A_FpLong x) -> A_FpLong { return std::cos(x); };
  ansi.exp = [](A_FpLong x) -> A_FpLong { return std::exp(x); };
  ansi.fabs = [](A_FpLong x) -> A_FpLong { return std::fabs(x); };
  ansi.floor = [](A_FpLong x) -> A_FpLong { return std::floor(x); };
  ansi.fmod = [](A_FpLong x, A_FpLong y) -> A_FpLong { return std::fmod(x, y); };
  ansi.hypot = [](A_FpLong x, A_FpLong y) -> A_FpLong { return std::hypot(x, y); };
  ansi.log = [](A_FpLong x) -> A_FpLong { return std::log(x); };
  ansi.log10 = [](A_FpLong x) -> A_FpLong { return std::log10(x); };
  ansi.pow = [](A_FpLong x, A_FpLong y) -> A_FpLong { return std::pow(x, y); };
  ansi.sin = [](A_FpLong x) -> A_FpLong { return std::sin(x); };
  ansi.sqrt = HostSqrt;
  ansi.tan = [](A_FpLong x) -> A_FpLong { return std::tan(x); };
  ansi.sprintf = HostSprintf;
  ansi.strcpy = HostStrcpy;
  ansi.asin = [](A_FpLong x) -> A_FpLong { return std::asin(x); };
  ansi.acos = [](A_FpLong x) -> A_FpLong { return std::acos(x); };
}

}  // namespace hostsim

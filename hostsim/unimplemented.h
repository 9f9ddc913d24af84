// The host functions the stand-in host hands out but does not carry out. A host fills
// every slot of every record it hands out; here each such slot reports a broken rule
// naming the function and answers as a host refusing the call, so that an effect that
// comes to depend on one fails the test that reaches it.
#pragma once

#include <limits>
#include <type_traits>

#include "host/effect_types.h"

namespace hostsim {

// Reports a call of `name` to the calling thread's host; with none, aborts.
void ReportUnimplemented(const char* name);

template <class F>
struct ReturnOf;
template <class R, class... A>
struct ReturnOf<R (*)(A...)> {
  using type = R;
};

// What an unimplemented function answers: PF_Err_INVALID_CALLBACK for a status, null,
// not-a-number or zero otherwise.
template <class R>
R UnimplementedAnswer() {
  if constexpr (std::is_void_v<R>) {
    return;
  } else if constexpr (std::is_pointer_v<R>) {
    return nullptr;
  } else if constexpr (std::is_floating_point_v<R>) {
    return std::numeric_limits<R>::quiet_NaN();
  } else if constexpr (std::is_same_v<R, PF_Err>) {
    return PF_Err_INVALID_CALLBACK;
  } else {
    return R{};
  }
}

// For a C-variadic slot, which a lambda cannot fill.
PF_Err UnimplementedApp(PF_ProgPtr effect_ref, A_long selector, ...);

}  // namespace hostsim

// A function for a slot of type `Slot` that reports `name` when called.
#define HOSTSIM_UNIMPLEMENTED(Slot, name)                                            \
  [](auto...) -> typename ::hostsim::ReturnOf<Slot>::type {                          \
    ::hostsim::ReportUnimplemented(name);                                            \
    return ::hostsim::UnimplementedAnswer<typename ::hostsim::ReturnOf<Slot>::type>(); \
  }

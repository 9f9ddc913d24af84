// Every host function the stand-in host offers an effect, by name. Each is counted and
// can be made to fail; the names are those the trace and the fault plans use.
#pragma once

#include <cstddef>
#include <string_view>

namespace hostsim {

enum class HostCall {
  kAddParam,
  kCheckoutParam,
  kCheckinParam,
  kAcquireSuite,
  kReleaseSuite,
  kSqrt,
  kSprintf,
  kStrcpy,
  kCopy,
  kFill,
  kIterate,
  kIterate16,
  kIterateFloat,
  kGetPixelFormat,
  kSubpixelSample,
  kAreaSample,
  kNewHandle,
  kLockHandle,
  kUnlockHandle,
  kDisposeHandle,
  kGetHandleSize,
  kCheckoutLayer,
  kCheckoutLayerPixels,
  kCheckinLayerPixels,
  kCheckoutOutput,
  kAbort,
  kProgress,
  kNnSample,
  kResizeHandle,
  // The stand-in host's run suite.
  kIterateRows,
  kSubpixelSampleRun,
  kAreaSampleRun,
  kCount
};

constexpr size_t kHostCallCount = static_cast<size_t>(HostCall::kCount);

// The host API's own name of the call ("checkout_param", "PF_GetPixelFormat", ...).
std::string_view HostCallName(HostCall call);

// The call of that name; false if there is none.
bool HostCallFromName(std::string_view name, HostCall& call);

}  // namespace hostsim

#include "hostsim/host_calls.h"

#include <array>

namespace hostsim {
namespace {

constexpr std::array<std::string_view, kHostCallCount> kNames = {
    "add_param",
    "checkout_param",
    "checkin_param",
    "AcquireSuite",
    "ReleaseSuite",
    "sqrt",
    "sprintf",
    "strcpy",
    "copy",
    "fill",
    "iterate",
    "iterate16",
    "iterate_float",
    "PF_GetPixelFormat",
    "subpixel_sample",
    "area_sample",
    "host_new_handle",
    "host_lock_handle",
    "host_unlock_handle",
    "host_dispose_handle",
    "host_get_handle_size",
    "checkout_layer",
    "checkout_layer_pixels",
    "checkin_layer_pixels",
    "checkout_output",
    "abort",
    "progress",
    "nn_sample",
    "host_resize_handle",
    "iterate_rows",
    "subpixel_sample_run",
    "area_sample_run",
};

}  // namespace

std::string_view HostCallName(HostCall call) { return kNames[static_cast<size_t>(call)]; }

bool HostCallFromName(std::string_view name, HostCall& call) {
  for (size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) {
      call = static_cast<HostCall>(i);
      return true;
    }
  }
  return false;
}

}  // namespace hostsim

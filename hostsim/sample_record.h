// One sampling call as the host received it, for tests.
#pragma once

#include "host/effect_types.h"
#include "hostsim/host_calls.h"

namespace hostsim {

struct SampleRecord {
  HostCall call;  // kSubpixelSample or kAreaSample
  PF_Fixed x, y;
  PF_Fixed x_radius, y_radius, area;
  const void* dst;  // the output pixel the effect asked to fill
};

}  // namespace hostsim

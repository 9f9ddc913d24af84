// The SmartFX protocol's state across one frame's pre-render and render.
#pragma once

#include <set>

#include "host/smart_render.h"

namespace hostsim {

struct SmartFrameState {
  std::set<A_long> checkout_ids;  // layer checkouts made in pre-render
};

}  // namespace hostsim

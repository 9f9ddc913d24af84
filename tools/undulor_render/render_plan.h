// What a render will do, resolved from the command line against what the effect
// declared at GLOBAL_SETUP and the input's own depth: the depth, the protocol and the
// host's time base.
#pragma once

#include <string>

#include "hostsim/host_settings.h"
#include "hostsim/world.h"
#include "tools/undulor_render/command_line.h"
#include "tools/undulor_render/effect_session.h"

namespace undulor_render {

struct RenderPlan {
  hostsim::Depth depth = hostsim::Depth::k8;
  int bits = 8;
  RenderPath path = RenderPath::kClassic;
  long long first_frame = 0, last_frame = 0;
  // The host's settings but for the layer's size and the current time, set per render
  // and per frame.
  hostsim::HostSettings settings;

  long long frame_count() const { return last_frame - first_frame + 1; }
  // Frame f is at f x time_step in units of time_scale.
  A_long TimeOf(long long frame) const {
    return static_cast<A_long>(frame * settings.time_step);
  }
};

// Throws a usage error for what the effect does not declare (16-bit or float pixels,
// SmartFX) when asked for explicitly; an input deeper than the effect takes is rendered
// at the deepest depth it declares, as a host does.
RenderPlan ResolvePlan(const Options& options, const EffectSession& session, int input_bits);

const char* PathName(RenderPath path);

}  // namespace undulor_render

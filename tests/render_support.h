// Helpers shared by the render tests.
#pragma once

#include <cstring>
#include <vector>

#include "alloc_hook.h"
#include "effect/render_context.h"
#include "effect/param_ids.h"
#include "hostsim/host_state.h"
#include "hostsim/world_ops.h"
#include "render/frame_geometry.h"
#include "render/pulse_profile.h"
#include "test_support.h"

namespace undulor_test {

using hostsim::Animated;
using hostsim::Depth;
using hostsim::Key;
using hostsim::World;

// A host with the effect set up, one thread unless asked, and the given layer size.
inline std::unique_ptr<hostsim::Host> MakeRenderHost(A_long w, A_long h, unsigned threads = 1) {
  hostsim::HostSettings s;
  s.layer_width = w;
  s.layer_height = h;
  s.threads = threads;
  return MakeSetUpHost(s);
}

// The same, playing a host without SmartFX, which sends the classic render.
inline std::unique_ptr<hostsim::Host> MakeClassicHost(A_long w, A_long h, unsigned threads = 1) {
  hostsim::HostSettings s;
  s.layer_width = w;
  s.layer_height = h;
  s.threads = threads;
  s.smart_fx = false;
  return MakeSetUpHost(s);
}

// One whole frame as a host sends it for the worlds' depth: at 8 and 16 bits the classic
// render of a host without SmartFX, in float SmartFX, the only way a float world reaches
// an effect. A SmartFX output is the host's world, sized to the layer and cleared.
inline PF_Err RenderAtDepth(hostsim::Host& host, const World& input, World& output) {
  const bool smart = input.depth() == Depth::kFloat;
  host.settings().smart_fx = smart;
  return smart ? host.RenderSmart(input, output) : host.RenderClassic(input, output);
}

// What the effect leaves in an output it does not write: the sentinel a classic test
// filled it with, or the SmartFX output as the host cleared it.
inline World UnwrittenOutput(Depth depth, A_long w, A_long h);

// The effect's allocation of its pre-render data fails in the next SmartFX frame: the
// first allocation of that size on this thread, which the host does not make.
inline void FailThePreRenderDataAllocation(hostsim::Host&) {
  testing_alloc::FailNextAllocationOfSize(sizeof(PreRenderRect));
}

// The pulse level: `a` until `seconds`, `b` from then on.
inline Animated StepAt(double seconds, double a, double b) {
  return Animated({{0.0, a, true}, {seconds, b, true}});
}

inline World MakeWorld(Depth depth, A_long w, A_long h,
                       PF_PixelFloat (*pattern)(A_long, A_long, A_long, A_long) = nullptr) {
  World world(depth, w, h);
  hostsim::FillWorld(world, [&](A_long x, A_long y) {
    return pattern ? pattern(x, y, w, h) : hostsim::Ramp(x, y, w, h);
  });
  return world;
}

// A world filled with a value the effect never writes, to see what it left alone.
inline World MakeSentinelWorld(Depth depth, A_long w, A_long h) {
  World world(depth, w, h);
  hostsim::FillWorld(world, [](A_long, A_long) { return PF_PixelFloat{0.25f, 0.5f, 0.75f, 1.0f}; });
  return world;
}

inline World UnwrittenOutput(Depth depth, A_long w, A_long h) {
  return depth == Depth::kFloat ? World(depth, w, h) : MakeSentinelWorld(depth, w, h);
}

inline bool SameWorld(const World& a, const World& b) {
  const hostsim::WorldDiff d = hostsim::CompareWorlds(*a.get(), *b.get());
  return d.same_size && d.max_abs == 0.0;
}

// Calls BuildPulseProfile with the host's own records, as a frame would.
inline PF_Err BuildProfile(hostsim::Host& host, double r, double span, double amp, bool bump,
                           ProfileDepth depth, PulseProfile& out, PF_Err err = PF_Err_NONE) {
  hostsim::HostState& state = host.state();
  state.RefreshInData();
  const ScaleFactors s = ComputeScaleFactors(state.in_data);
  return BuildPulseProfile(state.in_data, r, s, span, amp, bump, depth, state.in_data.current_time,
                           state.in_data.time_scale, err, out);
}

// Times of the pulse level's checkouts in the trace, in order.
inline std::vector<int64_t> PulseCheckoutTimes(const hostsim::Host& host) {
  std::vector<int64_t> times;
  for (const auto& e : const_cast<hostsim::Host&>(host).trace().Of(hostsim::HostCall::kCheckoutParam)) {
    if (e.Int("index") == PARAM_PULSE_LEVEL) times.push_back(e.Int("time"));
  }
  return times;
}

}  // namespace undulor_test

#include "bench/scene.h"

#include <cmath>
#include <stdexcept>
#include <vector>

#include "entry/main_entry.h"
#include "effect/param_ids.h"
#include "hostsim/host_state.h"
#include "hostsim/world_ops.h"
#include "render/frame_geometry.h"

namespace undulor_bench {

namespace {

constexpr A_u_long kFrameRate = 30;
constexpr double kSceneSeconds = 4.0;  // the current time
constexpr double kSceneSpan = 2.0;
constexpr double kSceneAmplitude = 300.0;  // percent
constexpr double kLargeBoxAmplitude = 2000.0;

// The level climbs to 10 and falls back every half second: each step of the profile
// changes it by a few percent, a displacement of some pixels.
hostsim::Animated SwingingLevel(double until) {
  std::vector<hostsim::Key> keys;
  for (int i = 0; i * 0.25 <= until; ++i) keys.push_back({i * 0.25, i % 2 ? 10.0 : 0.0});
  return hostsim::Animated(std::move(keys));
}

std::unique_ptr<hostsim::Host> SetUp(const hostsim::HostSettings& s) {
  auto host = std::make_unique<hostsim::Host>(&MainEntry, s);
  if (host->Setup() != PF_Err_NONE) throw std::runtime_error("the effect's setup failed");
  // The trace is the tests' record of host calls; a real host keeps none.
  host->trace().enabled = false;
  return host;
}

}  // namespace

double SceneAmplitude(Scene scene) {
  return scene == Scene::kLargeBoxes ? kLargeBoxAmplitude : kSceneAmplitude;
}

ProfileDepth ProfileDepthOf(hostsim::Depth depth) {
  switch (depth) {
    case hostsim::Depth::k16:
      return ProfileDepth::k16;
    case hostsim::Depth::kFloat:
      return ProfileDepth::kFloat;
    case hostsim::Depth::k8:
    default:
      return ProfileDepth::k8;
  }
}

const char* DepthName(hostsim::Depth depth) {
  switch (depth) {
    case hostsim::Depth::k16:
      return "16bit";
    case hostsim::Depth::kFloat:
      return "float";
    case hostsim::Depth::k8:
    default:
      return "8bit";
  }
}

std::unique_ptr<hostsim::Host> MakeSceneHost(const FrameCase& c) {
  hostsim::HostSettings s;
  s.layer_width = c.res.width;
  s.layer_height = c.res.height;
  s.time_scale = kFrameRate;
  s.current_time = static_cast<A_long>(kSceneSeconds * kFrameRate);
  s.quality = c.quality == Quality::kBest ? PF_Quality_HI : PF_Quality_LO;
  s.threads = c.threads;
  s.inline_suite = c.path == Path::kInline;
  auto host = SetUp(s);
  host->SetValue(PARAM_PULSE_LEVEL, SwingingLevel(kSceneSeconds));
  host->SetValue(PARAM_TIME_SPAN, kSceneSpan);
  host->SetValue(PARAM_AMPLITUDE, SceneAmplitude(c.scene));
  host->SetValue(PARAM_BUMP_MAP, c.scene == Scene::kBump ? 1.0 : 0.0);
  return host;
}

hostsim::World MakeSceneInput(hostsim::Depth depth, const Resolution& res) {
  hostsim::World world(depth, res.width, res.height);
  hostsim::FillWorld(world, [&](A_long x, A_long y) {
    PF_PixelFloat p = hostsim::Ramp(x, y, res.width, res.height);
    if (((x >> 2) ^ (y >> 2)) & 1) p.blue = 1.0f - p.blue;
    return p;
  });
  return world;
}

SceneProfile BuildSceneProfile(hostsim::Host& host, const Resolution& res, Scene scene,
                               ProfileDepth depth) {
  hostsim::HostState& state = host.state();
  state.RefreshInData();
  const ScaleFactors s = ComputeScaleFactors(state.in_data);
  SceneProfile out;
  // The default centre: the middle of the layer; the farthest corner is then any corner.
  out.cx = res.width * 0.5;
  out.cy = res.height * 0.5;
  out.r = std::hypot(out.cx, out.cy);
  const PF_Err err = BuildPulseProfile(
      state.in_data, out.r, s, kSceneSpan, SceneAmplitude(scene) * 0.01, scene == Scene::kBump,
      depth, state.in_data.current_time, state.in_data.time_scale, PF_Err_NONE, out.profile);
  if (err) throw std::runtime_error("the scene's profile could not be built");
  return out;
}

std::unique_ptr<hostsim::Host> MakeLongProfileHost(const Resolution& res, unsigned threads) {
  hostsim::HostSettings s;
  s.layer_width = res.width;
  s.layer_height = res.height;
  s.time_scale = 1000;  // a 10 s span is then 10000 units: 5000 steps, held at 4000
  s.current_time = 20000;
  s.quality = PF_Quality_LO;
  s.threads = threads;
  auto host = SetUp(s);
  host->SetValue(PARAM_PULSE_LEVEL, SwingingLevel(20.0));
  host->SetValue(PARAM_TIME_SPAN, kLongProfileSpan);
  host->SetValue(PARAM_AMPLITUDE, kSceneAmplitude);
  host->SetValue(PARAM_BUMP_MAP, 1.0);
  host->SetPoint(PARAM_CENTER, kLongProfileCentre, kLongProfileCentre);
  return host;
}

}  // namespace undulor_bench

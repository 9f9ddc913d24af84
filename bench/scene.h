// The frame every benchmark renders: a layer, its controls at the current time, and the
// stand-in host set up with the effect linked in.
#pragma once

#include <memory>

#include "hostsim/host.h"
#include "hostsim/world.h"
#include "render/pulse_profile.h"

namespace undulor_bench {

enum class Quality { kDraft, kBest };

struct Resolution {
  const char* name;
  A_long width, height;
};

constexpr Resolution k1080p{"1080p", 1920, 1080};
constexpr Resolution k2160p{"2160p", 3840, 2160};

// The scene's ripple (displacement or bump map), or the same ripple twenty times
// stronger with the bump map off: boxes of up to the slope limit, which the area sampler
// and the box baseline sum from summed-area tables.
enum class Scene { kRipple, kBump, kLargeBoxes };

// How the effect reaches the host's services: the stand-in host's run suite, a call a
// row and a run (the renderer and the open-host plug-ins), or the host's per-pixel calls
// (the module in any host).
enum class Path { kInline, kHostCalls };

// One whole frame through MainEntry on the SmartFX path.
struct FrameCase {
  Resolution res;
  hostsim::Depth depth;
  Quality quality;
  Scene scene;
  Path path;
  unsigned threads;  // 0: every core
};

// Amplitude, percent.
double SceneAmplitude(Scene scene);

// A host with the effect set up and the scene's controls: the centre of the layer, a
// pulse level swinging up and down so that rings of a few pixels' displacement cover the
// whole layer, a 2 s span at 30 frames a second.
std::unique_ptr<hostsim::Host> MakeSceneHost(const FrameCase& c);

// The layer: a colour ramp with a fine checker on it, opaque, so that every sample
// reads real pixels and nearby samples differ.
hostsim::World MakeSceneInput(hostsim::Depth depth, const Resolution& res);

// The profile the effect builds for the scene's frame, and the centre and radius it
// uses, in buffer pixels.
struct SceneProfile {
  PulseProfile profile;
  double cx, cy, r;
};
SceneProfile BuildSceneProfile(hostsim::Host& host, const Resolution& res, Scene scene,
                               ProfileDepth depth);

ProfileDepth ProfileDepthOf(hostsim::Depth depth);
const char* DepthName(hostsim::Depth depth);

// The host and controls for the frame's fixed work at N = kMaxProfileSamples: a centre
// far outside the layer makes the radius long enough, and a fine time scale gives the
// span enough steps.
std::unique_ptr<hostsim::Host> MakeLongProfileHost(const Resolution& res, unsigned threads);
constexpr double kLongProfileCentre = -6000.0;  // both coordinates, layer pixels
constexpr double kLongProfileSpan = 10.0;       // seconds

}  // namespace undulor_bench

// What a render will do, resolved from the command line against what the effect
// declared at GLOBAL_SETUP and what the footage is: the frames and their times, the
// layer's size, rate and pixel aspect, the depth, the protocol and the host's time base.
#pragma once

#include <string>

#include "hostsim/host_settings.h"
#include "hostsim/numbers.h"
#include "hostsim/world.h"
#include "tools/undulor_render/footage/footage.h"
#include "tools/undulor_render/plan/command_line.h"
#include "tools/undulor_render/plan/frame_list.h"
#include "tools/undulor_render/session/effect_session.h"

namespace undulor_render {

struct RenderPlan {
  hostsim::Depth depth = hostsim::Depth::k8;
  int bits = 8;
  RenderPath path = RenderPath::kClassic;

  // The frames in the order they render. Frame f is at (f - start) / fps seconds; a
  // sequence's frames are its files' numbers, a video's frame start + k shows its
  // picture of k / fps seconds after the first.
  FrameList frames;
  long long start = 0;
  hostsim::Ratio fps{30, 1};
  FootageKind footage = FootageKind::kStill;

  int layer_width = 0, layer_height = 0;  // at full resolution
  int width = 0, height = 0;              // the frames', at the downsampling
  hostsim::Ratio pixel_aspect{1, 1};      // the layer's
  bool layer_alpha = false;               // the footage has an alpha channel
  // The frames' channels, one set for every frame, chosen before the first: RGBA when the
  // layer has alpha or the effect may make a pixel less than opaque, RGB otherwise.
  bool alpha = true;
  bool bump_map = false;  // every frame is the bump map: heights, not colour

  // The host's settings but for the current time, set per frame.
  hostsim::HostSettings settings;

  A_long TimeOf(long long frame) const {
    return static_cast<A_long>((frame - start) * settings.time_step);
  }
  // The footage's own number of the frame that is the layer at `frame`.
  long long FootageFrameOf(long long frame) const {
    return footage == FootageKind::kVideo ? frame - start : frame;
  }
  // The frames' pixel aspect: the layer's, stretched by the downsampling.
  hostsim::Ratio FramePixelAspect() const;
};

// Throws a usage error for what the effect does not declare (16-bit or float pixels,
// SmartFX) when asked for explicitly, and for frames the footage does not have or that
// lie before the start; an input deeper than the effect takes is rendered at the
// deepest depth it declares, as a host does.
RenderPlan ResolvePlan(const Options& options, const EffectSession& session,
                       const FootageInfo& footage);

const char* PathName(RenderPath path);

}  // namespace undulor_render

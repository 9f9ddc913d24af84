// One OpenFX instance of the effect: its clips and parameters as the host hands them out,
// the stand-in hosts its frames render on, and what it has already told the user.
#pragma once

#include <atomic>

#include "openfx/api/ofx_image_effect.h"
#include "openfx/host_pool.h"
#include "openfx/messages.h"

namespace undulor_ofx {

struct InstanceParams {
  OfxParamHandle center = nullptr;
  OfxParamHandle pulse = nullptr;
  OfxParamHandle span = nullptr;
  OfxParamHandle amplitude = nullptr;
  OfxParamHandle bump = nullptr;
  OfxParamHandle pulse_keys = nullptr;
};

struct Instance {
  // Takes the clip and parameter handles; throws an OfxFailure when the host refuses one.
  explicit Instance(OfxImageEffectHandle effect);
  // Tells the user of a rule the effect broke on its way out, if it broke one.
  ~Instance();

  OfxImageEffectHandle effect;
  OfxImageClipHandle source = nullptr;
  OfxImageClipHandle output = nullptr;
  InstanceParams params;
  HostPool hosts;
  // Notes given once for the instance's life rather than every frame.
  std::atomic<bool> told_no_frame_rate{false};
  std::atomic<bool> told_no_source{false};
  // What its frames met: up until a frame renders whole.
  FrameMessages frame_messages;
};

// The instance the plug-in made for `effect` at its creation (kOfxPropInstanceData).
Instance& InstanceOf(OfxImageEffectHandle effect);
// The same, or null for a handle that names none (a descriptor), never throwing: for the
// way out of a failure.
Instance* FindInstance(OfxImageEffectHandle effect) noexcept;

// The layer the effect ripples, in canonical coordinates: the source's region of
// definition, an infinite edge of it (a generator's) held to the project's.
OfxRectD LayerRegion(const Instance& instance, OfxTime time);

}  // namespace undulor_ofx

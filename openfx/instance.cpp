#include "openfx/instance.h"

#include <string>

#include "openfx/actions.h"
#include "openfx/effect_controls.h"
#include "openfx/host_suites.h"
#include "openfx/messages.h"
#include "openfx/ofx_failure.h"
#include "openfx/properties.h"

namespace undulor_ofx {

namespace {

PropertySet EffectProperties(OfxImageEffectHandle effect) {
  OfxPropertySetHandle props = nullptr;
  Check(Suites().effect->getPropertySet(effect, &props), "getPropertySet of the instance");
  return PropertySet(props);
}

OfxImageClipHandle Clip(OfxImageEffectHandle effect, const char* name) {
  OfxImageClipHandle clip = nullptr;
  Check(Suites().effect->clipGetHandle(effect, name, &clip, nullptr),
        (std::string("clipGetHandle of ") + name).c_str());
  return clip;
}

OfxParamHandle Param(OfxParamSetHandle params, const char* name) {
  OfxParamHandle param = nullptr;
  Check(Suites().param->paramGetHandle(params, name, &param, nullptr),
        (std::string("paramGetHandle of ") + name).c_str());
  return param;
}

}  // namespace

Instance::Instance(OfxImageEffectHandle handle) : effect(handle) {
  source = Clip(effect, kOfxImageEffectSimpleSourceClipName);
  output = Clip(effect, kOfxImageEffectOutputClipName);
  OfxParamSetHandle set = nullptr;
  Check(Suites().effect->getParamSet(effect, &set), "getParamSet of the instance");
  params.center = Param(set, DeclaredControl(PARAM_CENTER).script_name);
  params.pulse = Param(set, DeclaredControl(PARAM_PULSE_LEVEL).script_name);
  params.span = Param(set, DeclaredControl(PARAM_TIME_SPAN).script_name);
  params.amplitude = Param(set, DeclaredControl(PARAM_AMPLITUDE).script_name);
  params.bump = Param(set, DeclaredControl(PARAM_BUMP_MAP).script_name);
  params.pulse_keys = Param(set, kPulseKeysName);
}

namespace {

// The effect instances of the idle stand-in hosts go, and the user hears of a rule the
// effect broke on its way out.
void EndIdleHosts(Instance& instance) {
  const std::vector<std::string> broken = instance.hosts.EndAll();
  if (!broken.empty()) {
    Tell(instance.effect, kOfxMessageError,
         "the effect broke a rule of its host on its way out: " + broken.front());
  }
}

}  // namespace

// A destructor must not throw: short of memory, the idle hosts still go, unheard.
Instance::~Instance() {
  try {
    EndIdleHosts(*this);
  } catch (...) {
    hosts.Clear();
  }
}

Instance& InstanceOf(OfxImageEffectHandle effect) {
  void* data = EffectProperties(effect).GetPointer(kOfxPropInstanceData);
  if (!data)
    throw OfxFailure(kOfxStatErrBadHandle, "an action for an instance the plug-in did not create");
  return *static_cast<Instance*>(data);
}

Instance* FindInstance(OfxImageEffectHandle effect) noexcept {
  if (!effect || !Suites().effect || !Suites().property) return nullptr;
  OfxPropertySetHandle props = nullptr;
  if (Suites().effect->getPropertySet(effect, &props) != kOfxStatOK || !props) return nullptr;
  void* data = nullptr;
  if (Suites().property->propGetPointer(props, kOfxPropInstanceData, 0, &data) != kOfxStatOK)
    return nullptr;
  return static_cast<Instance*>(data);
}

OfxStatus CreateInstance(OfxImageEffectHandle effect) {
  auto instance = std::make_unique<Instance>(effect);
  EffectProperties(effect).SetPointer(kOfxPropInstanceData, instance.get());
  instance.release();  // the host's handle holds it until DestroyInstance
  return kOfxStatOK;
}

// The host is short of memory: the idle stand-in hosts and their frames' worlds go (for
// a 4K float frame, a quarter of a gigabyte each); the next frame sets one up afresh.
OfxStatus PurgeCaches(OfxImageEffectHandle effect) {
  EndIdleHosts(InstanceOf(effect));
  return kOfxStatOK;
}

OfxStatus DestroyInstance(OfxImageEffectHandle effect) {
  PropertySet props = EffectProperties(effect);
  std::unique_ptr<Instance> instance(
      static_cast<Instance*>(props.GetPointer(kOfxPropInstanceData)));
  props.SetPointer(kOfxPropInstanceData, nullptr);
  return kOfxStatOK;
}

}  // namespace undulor_ofx

// The plug-in binary's two exports and its one entry point: every action arrives here,
// and this is the only place an exception is turned into a status for the host.
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "openfx/actions.h"
#include "openfx/host_suites.h"
#include "openfx/instance.h"
#include "openfx/messages.h"
#include "openfx/ofx_failure.h"
#include "openfx/plugin_info.h"

namespace undulor_ofx {

namespace {

OfxStatus Dispatch(const char* action, const void* handle, OfxPropertySetHandle in_args,
                   OfxPropertySetHandle out_args) {
  const auto is = [action](const char* name) { return std::strcmp(action, name) == 0; };
  auto* effect = static_cast<OfxImageEffectHandle>(const_cast<void*>(handle));
  if (is(kOfxActionLoad)) {
    FetchSuites();
    return kOfxStatOK;
  }
  if (is(kOfxActionUnload)) {
    ForgetSuites();
    return kOfxStatOK;
  }
  if (is(kOfxActionDescribe)) return Describe(effect);
  if (is(kOfxImageEffectActionDescribeInContext)) return DescribeInContext(effect, in_args);
  if (is(kOfxActionCreateInstance)) return CreateInstance(effect);
  if (is(kOfxActionDestroyInstance)) return DestroyInstance(effect);
  if (is(kOfxActionPurgeCaches)) return PurgeCaches(effect);
  if (is(kOfxImageEffectActionGetRegionOfDefinition))
    return GetRegionOfDefinition(effect, in_args, out_args);
  if (is(kOfxImageEffectActionGetRegionsOfInterest))
    return GetRegionsOfInterest(effect, in_args, out_args);
  if (is(kOfxImageEffectActionGetClipPreferences)) return GetClipPreferences(effect, out_args);
  if (is(kOfxImageEffectActionRender)) return Render(effect, in_args);
  return kOfxStatReplyDefault;
}

// The handle an action names an instance or a descriptor by, for messages: none before
// the suites are there.
void* MessageHandle(const char* action, const void* handle) {
  if (!Suites().message || std::strcmp(action, kOfxActionLoad) == 0) return nullptr;
  return const_cast<void*>(handle);
}

// The actions of an instance's frames: their failures stay on the instance rather than
// stop the user at every frame.
bool IsFrameAction(const char* action) {
  for (const char* a :
       {kOfxImageEffectActionRender, kOfxImageEffectActionGetRegionOfDefinition,
        kOfxImageEffectActionGetRegionsOfInterest, kOfxImageEffectActionGetClipPreferences}) {
    if (std::strcmp(action, a) == 0) return true;
  }
  return false;
}

OfxStatus Fail(const char* action, const void* handle, OfxStatus status,
               const char* what) noexcept {
  auto* effect = static_cast<OfxImageEffectHandle>(MessageHandle(action, handle));
  if (Instance* instance = IsFrameAction(action) ? FindInstance(effect) : nullptr) {
    instance->frame_messages.Tell(effect, kOfxMessageError, what);
  } else {
    Tell(effect, kOfxMessageError, what);
  }
  return status;
}

OfxStatus PluginMain(const char* action, const void* handle, OfxPropertySetHandle in_args,
                     OfxPropertySetHandle out_args) {
  if (!action) return kOfxStatErrBadHandle;
  try {
    return Dispatch(action, handle, in_args, out_args);
  } catch (const OfxFailure& f) {
    return Fail(action, handle, f.status(), f.what());
  } catch (const std::bad_alloc&) {
    return Fail(action, handle, kOfxStatErrMemory, "out of memory");
  } catch (const std::exception& e) {
    // std::logic_error and std::invalid_argument among them: a misuse of the stand-in
    // host, or a value it refuses.
    return Fail(action, handle, kOfxStatFailed, e.what());
  } catch (...) {
    return Fail(action, handle, kOfxStatErrUnknown, "an unknown failure");
  }
}

void SetHost(OfxHost* host) { Suites().host = host; }

OfxPlugin& ThePlugin() {
  static OfxPlugin plugin = {kOfxImageEffectPluginApi,
                             kOfxImageEffectPluginApiVersion,
                             kOfxPluginIdentifier,
                             static_cast<unsigned int>(kMajorVersion),
                             static_cast<unsigned int>(kMinorVersion),
                             SetHost,
                             PluginMain};
  return plugin;
}

}  // namespace

}  // namespace undulor_ofx

extern "C" UNDULOR_OFX_EXPORT int OfxGetNumberOfPlugins(void) { return 1; }

extern "C" UNDULOR_OFX_EXPORT OfxPlugin* OfxGetPlugin(int nth) {
  return nth == 0 ? &undulor_ofx::ThePlugin() : nullptr;
}

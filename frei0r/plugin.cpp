// The frei0r API's exported functions: the filter's one door. Nothing thrown inside
// crosses it; a host is a C program.
#include <new>
#include <stdexcept>

#include "effect/effect_info.h"
#include "frei0r/filter_instance.h"
#include "frei0r/filter_params.h"
#include "frei0r/frei0r_api.h"
#include "frei0r/messages.h"
#include "frei0r/shared_workers.h"

#define UNDULOR_F0R_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using undulor_frei0r::FilterInstance;

FilterInstance* InstanceOf(f0r_instance_t instance) {
  return static_cast<FilterInstance*>(instance);
}

// The one catch ladder: what `call` threw, in one line.
template <class F>
void Guarded(const char* call, F&& f) noexcept {
  try {
    f();
  } catch (const std::bad_alloc&) {
    undulor_frei0r::PrintLine(std::string(call) + ": out of memory");
  } catch (const std::exception& e) {
    undulor_frei0r::PrintLine(std::string(call) + ": " + e.what());
  } catch (...) {
    undulor_frei0r::PrintLine(std::string(call) + ": an unknown failure");
  }
}

}  // namespace

// Hosts call it more than once (MLT, GStreamer) and not always f0r_deinit after: the
// pool starts with the first frame, so there is nothing to start here.
UNDULOR_F0R_EXPORT int f0r_init(void) { return 1; }

UNDULOR_F0R_EXPORT void f0r_deinit(void) {
  Guarded("f0r_deinit", [] { undulor_frei0r::ReleaseSharedWorkers(); });
}

UNDULOR_F0R_EXPORT void f0r_get_plugin_info(f0r_plugin_info_t* info) {
  if (!info) return;
  info->name = "undulor";
  info->author = "the Undulor developers";
  info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
  info->color_model = F0R_COLOR_MODEL_RGBA8888;
  info->frei0r_version = FREI0R_MAJOR_VERSION;
  info->major_version = kMajorVersion;
  info->minor_version = kMinorVersion;
  info->num_params = undulor_frei0r::kFilterParamCount;
  info->explanation =
      "Concentric ripples from the recorded history of the pulse level; or that history as a "
      "grey bump map";
}

UNDULOR_F0R_EXPORT void f0r_get_param_info(f0r_param_info_t* info, int param_index) {
  if (!info || param_index < 0 || param_index >= undulor_frei0r::kFilterParamCount) return;
  const undulor_frei0r::FilterParamSpec& spec = undulor_frei0r::kFilterParams[param_index];
  info->name = spec.name;
  info->type = spec.type;
  info->explanation = spec.explanation;
}

UNDULOR_F0R_EXPORT f0r_instance_t f0r_construct(unsigned int width, unsigned int height) {
  FilterInstance* instance = nullptr;
  Guarded("f0r_construct", [&] { instance = new FilterInstance(width, height); });
  return instance;
}

UNDULOR_F0R_EXPORT void f0r_destruct(f0r_instance_t instance) {
  Guarded("f0r_destruct", [&] { delete InstanceOf(instance); });
}

UNDULOR_F0R_EXPORT void f0r_set_param_value(f0r_instance_t instance, f0r_param_t param,
                                            int param_index) {
  if (!instance) return;
  Guarded("f0r_set_param_value", [&] { InstanceOf(instance)->SetParam(param_index, param); });
}

UNDULOR_F0R_EXPORT void f0r_get_param_value(f0r_instance_t instance, f0r_param_t param,
                                            int param_index) {
  if (!instance) return;
  Guarded("f0r_get_param_value", [&] { InstanceOf(instance)->GetParam(param_index, param); });
}

UNDULOR_F0R_EXPORT void f0r_update(f0r_instance_t instance, double time, const uint32_t* inframe,
                                   uint32_t* outframe) {
  if (instance) InstanceOf(instance)->Update(time, inframe, outframe);
}

UNDULOR_F0R_EXPORT void f0r_update2(f0r_instance_t instance, double time, const uint32_t* inframe1,
                                    const uint32_t*, const uint32_t*, uint32_t* outframe) {
  f0r_update(instance, time, inframe1, outframe);
}

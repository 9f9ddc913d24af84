#include "openfx/effect_controls.h"

#include "entry/main_entry.h"
#include "hostsim/gbk_text.h"
#include "hostsim/host.h"
#include "openfx/ofx_failure.h"

namespace undulor_ofx {

namespace {

struct Translation {
  ParamId id;
  PF_ParamType type;
  const char* script_name;
};

constexpr Translation kTranslations[] = {
    {PARAM_CENTER, PF_Param_POINT, "center"},
    {PARAM_PULSE_LEVEL, PF_Param_FIX_SLIDER, "pulse"},
    {PARAM_TIME_SPAN, PF_Param_FIX_SLIDER, "span"},
    {PARAM_AMPLITUDE, PF_Param_FIX_SLIDER, "amplitude"},
    {PARAM_BUMP_MAP, PF_Param_CHECKBOX, "bump"},
};

std::vector<Control> AskTheEffect() {
  hostsim::HostSettings settings;
  settings.in_process = true;
  settings.print_violations = false;
  settings.threads = 1;
  hostsim::Host host(MainEntry, settings);
  const PF_Err err = host.Setup();
  const std::vector<std::string> broken = host.EndInstance();
  if (err || !broken.empty()) {
    throw OfxFailure(kOfxStatFailed,
                     "the effect refused its setup (" +
                         (broken.empty() ? "error " + std::to_string(err) : broken.front()) + ")");
  }
  std::vector<Control> controls;
  const std::vector<PF_ParamDef>& declared = host.declarations();
  for (const Translation& t : kTranslations) {
    const size_t i = static_cast<size_t>(t.id) - 1;  // the layer is the host's, not declared
    if (i >= declared.size() || declared[i].param_type != t.type) {
      throw OfxFailure(kOfxStatFailed, std::string("the effect does not declare the control ") +
                                           t.script_name + " as parameter " + std::to_string(t.id));
    }
    const PF_ParamDef& def = declared[i];
    // A checkbox's label is the text beside it; its name is empty.
    const char* gbk =
        def.param_type == PF_Param_CHECKBOX && def.u.bd.u.nameptr ? def.u.bd.u.nameptr : def.name;
    controls.push_back({t.id, t.script_name, def, hostsim::GbkToUtf8(gbk)});
  }
  return controls;
}

}  // namespace

const std::vector<Control>& DeclaredControls() {
  static const std::vector<Control> controls = AskTheEffect();  // asked again if it threw
  return controls;
}

const Control& DeclaredControl(ParamId id) {
  for (const Control& c : DeclaredControls()) {
    if (c.id == id) return c;
  }
  throw std::logic_error("no translation for parameter " + std::to_string(id));
}

}  // namespace undulor_ofx

// The effect's controls as it declares them at PARAMS_SETUP, and the OpenFX parameter
// each becomes: the one place the two hosts' names for a control meet.
#pragma once

#include <string>
#include <vector>

#include "effect/param_ids.h"
#include "host/effect_params.h"

namespace undulor_ofx {

struct Control {
  ParamId id;
  const char* script_name;  // the OpenFX parameter's name and script name
  PF_ParamDef declared;     // as the effect declared it
  std::string label;        // the effect's label, in UTF-8
};

// Not a control of the effect: keyframes of the pulse level as text, for hosts that do
// not animate it (`undulor-render --pulse`'s syntax).
inline constexpr const char kPulseKeysName[] = "pulseKeys";

// What the effect declares, asked once of a stand-in host. Throws an OfxFailure when the
// effect refuses its setup or does not declare a control the plug-in translates.
const std::vector<Control>& DeclaredControls();
const Control& DeclaredControl(ParamId id);

}  // namespace undulor_ofx

#include <cstring>

#include "entry/handlers.h"
#include "entry/param_table.h"

namespace {

void FillDeclaration(const PF_InData& in_data, const ParamSpec& spec, PF_ParamDef& def) {
  std::memset(&def, 0, sizeof def);
  def.param_type = spec.type;
  def.uu.id = spec.id;
  switch (spec.type) {
    case PF_Param_POINT:
      in_data.utils->ansi.strcpy(def.name, spec.label);
      def.u.td.x_value = def.u.td.x_dephault = spec.x_dephault;
      def.u.td.y_value = def.u.td.y_dephault = spec.y_dephault;
      break;
    case PF_Param_FIX_SLIDER:
      in_data.utils->ansi.strcpy(def.name, spec.label);
      def.u.fd.value = def.u.fd.dephault = spec.dephault;
      def.u.fd.valid_min = spec.valid_min;
      def.u.fd.valid_max = spec.valid_max;
      def.u.fd.slider_min = spec.slider_min;
      def.u.fd.slider_max = spec.slider_max;
      def.u.fd.precision = spec.precision;
      break;
    case PF_Param_CHECKBOX:
      // The host keeps the pointer to the text beside the box; the name stays empty.
      in_data.utils->ansi.strcpy(def.name, "");
      def.u.bd.u.nameptr = spec.label;
      def.u.bd.value = spec.dephault;
      def.u.bd.dephault = static_cast<PF_Boolean>(spec.dephault != 0);
      break;
    default:
      break;
  }
}

}  // namespace

PF_Err HandleParamsSetup(PF_InData* in_data, PF_OutData* out_data) {
  for (const ParamSpec& spec : kParamTable) {
    PF_ParamDef def;
    FillDeclaration(*in_data, spec, def);
    // -1 appends; a refusal stops the declarations and leaves num_params unset.
    if (PF_Err err = in_data->inter.add_param(in_data->effect_ref, -1, &def)) return err;
  }
  out_data->num_params = PARAM_COUNT;
  return PF_Err_NONE;
}

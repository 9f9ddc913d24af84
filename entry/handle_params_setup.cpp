#include <cstring>

#include "entry/handlers.h"
#include "entry/param_table.h"

namespace {

void FillDeclaration(const PF_InData& in_data, const ParamSpec& param, PF_ParamDef& def) {
  std::memset(&def, 0, sizeof def);
  def.param_type = param.type;
  def.uu.id = param.id;
  switch (param.type) {
    case PF_Param_POINT:
      in_data.utils->ansi.strcpy(def.name, param.label);
      def.u.td.x_value = def.u.td.x_dephault = param.x_dephault;
      def.u.td.y_value = def.u.td.y_dephault = param.y_dephault;
      break;
    case PF_Param_FIX_SLIDER:
      in_data.utils->ansi.strcpy(def.name, param.label);
      def.u.fd.value = def.u.fd.dephault = param.dephault;
      def.u.fd.valid_min = param.valid_min;
      def.u.fd.valid_max = param.valid_max;
      def.u.fd.slider_min = param.slider_min;
      def.u.fd.slider_max = param.slider_max;
      def.u.fd.precision = param.precision;
      break;
    case PF_Param_CHECKBOX:
      // The host keeps the pointer to the text beside the box; the name stays empty.
      in_data.utils->ansi.strcpy(def.name, "");
      def.u.bd.u.nameptr = param.label;
      def.u.bd.value = param.dephault;
      def.u.bd.dephault = static_cast<PF_Boolean>(param.dephault != 0);
      break;
    default:
      break;
  }
}

}  // namespace

PF_Err HandleParamsSetup(PF_InData* in_data, PF_OutData* out_data) {
  for (const ParamSpec& param : kParamTable) {
    PF_ParamDef def;
    FillDeclaration(*in_data, param, def);
    // -1 appends; a refusal stops the declarations and leaves num_params unset.
    if (PF_Err err = in_data->inter.add_param(in_data->effect_ref, -1, &def)) return err;
  }
  out_data->num_params = PARAM_COUNT;
  return PF_Err_NONE;
}

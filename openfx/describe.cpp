// The describe actions: the plug-in's properties, its two clips, and a parameter for each
// of the effect's controls with the effect's own label, range and default.
#include <string>

#include "openfx/actions.h"
#include "openfx/effect_controls.h"
#include "openfx/host_suites.h"
#include "openfx/ofx_failure.h"
#include "openfx/plugin_info.h"
#include "openfx/properties.h"

namespace undulor_ofx {

namespace {

double FromFixed(PF_Fixed v) { return v / 65536.0; }

PropertySet DefineParam(OfxParamSetHandle params, const char* type, const char* name,
                        const std::string& label) {
  OfxPropertySetHandle props = nullptr;
  Check(Suites().param->paramDefine(params, type, name, &props),
        (std::string("paramDefine of ") + name).c_str());
  PropertySet p(props);
  p.SetString(kOfxPropLabel, label);
  p.SetString(kOfxParamPropScriptName, name);
  return p;
}

void DefineControl(OfxParamSetHandle params, const Control& c) {
  const PF_ParamDef& d = c.declared;
  switch (d.param_type) {
    case PF_Param_POINT: {
      // Canonical coordinates, origin at the bottom left; the default as a fraction of
      // the project, as the effect's is a percent of the layer.
      PropertySet p = DefineParam(params, kOfxParamTypeDouble2D, c.script_name, c.label);
      p.SetString(kOfxParamPropDoubleType, kOfxParamDoubleTypeXYAbsolute);
      p.SetString(kOfxParamPropDefaultCoordinateSystem, kOfxParamCoordinatesNormalised);
      p.SetDoubles(kOfxParamPropDefault, {FromFixed(d.u.td.x_dephault) / 100.0,
                                          1.0 - FromFixed(d.u.td.y_dephault) / 100.0});
      break;
    }
    case PF_Param_FIX_SLIDER: {
      PropertySet p = DefineParam(params, kOfxParamTypeDouble, c.script_name, c.label);
      const PF_FixedSliderDef& fd = d.u.fd;
      p.SetString(kOfxParamPropDoubleType, kOfxParamDoubleTypePlain);
      p.SetDouble(kOfxParamPropDefault, FromFixed(fd.dephault));
      p.SetDouble(kOfxParamPropMin, FromFixed(fd.valid_min));
      p.SetDouble(kOfxParamPropMax, FromFixed(fd.valid_max));
      p.SetDouble(kOfxParamPropDisplayMin, FromFixed(fd.slider_min));
      p.SetDouble(kOfxParamPropDisplayMax, FromFixed(fd.slider_max));
      p.SetInt(kOfxParamPropDigits, fd.precision);
      p.SetInt(kOfxParamPropAnimates, 1);
      // The pulse level's history: a change at one time changes every later frame.
      if (c.id == PARAM_PULSE_LEVEL) {
        p.SetString(kOfxParamPropCacheInvalidation, kOfxParamInvalidateValueChangeToEnd);
      }
      break;
    }
    case PF_Param_CHECKBOX: {
      PropertySet p = DefineParam(params, kOfxParamTypeBoolean, c.script_name, c.label);
      p.SetInt(kOfxParamPropDefault, d.u.bd.dephault ? 1 : 0);
      break;
    }
    default:
      throw std::logic_error(std::string("no OpenFX type for the control ") + c.script_name);
  }
}

}  // namespace

OfxStatus Describe(OfxImageEffectHandle descriptor) {
  OfxPropertySetHandle handle = nullptr;
  Check(Suites().effect->getPropertySet(descriptor, &handle), "getPropertySet of the descriptor");
  PropertySet p(handle);
  p.SetString(kOfxPropLabel, kEffectName);
  p.SetString(kOfxImageEffectPluginPropGrouping, OfxPluginGrouping());
  p.SetString(kOfxPropVersionLabel,
              std::to_string(kMajorVersion) + "." + std::to_string(kMinorVersion));
  p.SetInt(kOfxPropVersion, kMajorVersion, 0);
  p.SetInt(kOfxPropVersion, kMinorVersion, 1);
  p.SetInt(kOfxPropVersion, kBugVersion, 2);
  p.SetStrings(kOfxImageEffectPropSupportedContexts,
               {kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral});
  p.SetStrings(kOfxImageEffectPropSupportedPixelDepths,
               {kOfxBitDepthByte, kOfxBitDepthShort, kOfxBitDepthFloat});
  p.SetInt(kOfxImageEffectPluginPropSingleInstance, 0);
  // Any instance renders on any thread at once; a frame's rows are spread over the
  // host's threads by the plug-in (the multi-thread suite), so the host need not.
  p.SetString(kOfxImageEffectPluginRenderThreadSafety, kOfxImageEffectRenderFullySafe);
  p.SetInt(kOfxImageEffectPluginPropHostFrameThreading, 0);
  p.SetInt(kOfxImageEffectPropSupportsTiles, 1);
  p.SetInt(kOfxImageEffectPropSupportsMultiResolution, 1);
  p.SetInt(kOfxImageEffectPropSupportsMultipleClipDepths, 0);
  p.SetInt(kOfxImageEffectPropSupportsMultipleClipPARs, 0);
  p.SetInt(kOfxImageEffectPropTemporalClipAccess, 0);
  p.SetInt(kOfxImageEffectPluginPropFieldRenderTwiceAlways, 0);
  // The controls are asked of the effect now, so that a broken setup fails here.
  DeclaredControls();
  return kOfxStatOK;
}

OfxStatus DescribeInContext(OfxImageEffectHandle descriptor, OfxPropertySetHandle in_args) {
  const std::string context = PropertySet(in_args).GetString(kOfxImageEffectPropContext);
  if (context != kOfxImageEffectContextFilter && context != kOfxImageEffectContextGeneral) {
    return kOfxStatErrUnsupported;
  }
  for (const char* name : {kOfxImageEffectSimpleSourceClipName, kOfxImageEffectOutputClipName}) {
    OfxPropertySetHandle clip = nullptr;
    Check(Suites().effect->clipDefine(descriptor, name, &clip),
          (std::string("clipDefine of ") + name).c_str());
    PropertySet p(clip);
    p.SetStrings(kOfxImageEffectPropSupportedComponents, {kOfxImageComponentRGBA});
    p.SetInt(kOfxImageEffectPropSupportsTiles, 1);
    if (name == std::string(kOfxImageEffectSimpleSourceClipName)) {
      p.SetInt(kOfxImageEffectPropTemporalClipAccess, 0);
      p.SetInt(kOfxImageClipPropOptional, 0);
      p.SetInt(kOfxImageClipPropIsMask, 0);
    }
  }

  OfxParamSetHandle params = nullptr;
  Check(Suites().effect->getParamSet(descriptor, &params), "getParamSet of the descriptor");
  for (const Control& c : DeclaredControls()) DefineControl(params, c);
  PropertySet keys = DefineParam(params, kOfxParamTypeString, kPulseKeysName, "Pulse keys");
  keys.SetString(kOfxParamPropDefault, "");
  keys.SetString(kOfxParamPropStringMode, kOfxParamStringIsSingleLine);
  keys.SetInt(kOfxParamPropAnimates, 0);
  keys.SetString(kOfxParamPropCacheInvalidation, kOfxParamInvalidateAll);
  keys.SetString(kOfxParamPropHint,
                 "Keyframes of the pulse level, T:V,... with T in seconds (V followed by h holds "
                 "it until the next key), as undulor-render --pulse takes them. When set, they "
                 "are the pulse's history in place of the pulse control's animation.");

  // One page of every parameter, for the hosts that lay their panels out by pages.
  PropertySet page = DefineParam(params, kOfxParamTypePage, "controls", kEffectName);
  int i = 0;
  for (const Control& c : DeclaredControls())
    page.SetString(kOfxParamPropPageChild, c.script_name, i++);
  page.SetString(kOfxParamPropPageChild, kPulseKeysName, i);
  return kOfxStatOK;
}

}  // namespace undulor_ofx

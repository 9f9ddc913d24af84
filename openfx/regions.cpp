// The region actions and the clip preferences: the output covers what the source covers,
// every frame asks for the whole layer (a ripple may pull any pixel of it), and the output
// holds its colour as the source does.
#include "openfx/actions.h"
#include "openfx/host_suites.h"
#include "openfx/instance.h"
#include "openfx/ofx_failure.h"
#include "openfx/properties.h"

namespace undulor_ofx {

namespace {

// The RoI property of a clip is named after it.
const std::string kSourceRoI =
    std::string("OfxImageClipPropRoI_") + kOfxImageEffectSimpleSourceClipName;

bool Connected(OfxImageClipHandle clip) {
  OfxPropertySetHandle props = nullptr;
  Check(Suites().effect->clipGetPropertySet(clip, &props), "clipGetPropertySet of the source");
  return PropertySet(props).GetInt(kOfxImageClipPropConnected) != 0;
}

OfxRectD SourceRegion(const Instance& instance, OfxTime time) {
  OfxRectD rod{};
  Check(Suites().effect->clipGetRegionOfDefinition(instance.source, time, &rod),
        "clipGetRegionOfDefinition of the source");
  return rod;
}

bool Infinite(double edge) { return !(edge > kOfxFlagInfiniteMin && edge < kOfxFlagInfiniteMax); }

}  // namespace

OfxRectD LayerRegion(const Instance& instance, OfxTime time) {
  OfxRectD r = SourceRegion(instance, time);
  if (Infinite(r.x1) || Infinite(r.y1) || Infinite(r.x2) || Infinite(r.y2)) {
    OfxPropertySetHandle props = nullptr;
    Check(Suites().effect->getPropertySet(instance.effect, &props),
          "getPropertySet of the instance");
    const PropertySet p(props);
    const auto offset = p.GetDoubles<2>(kOfxImageEffectPropProjectOffset);
    const auto extent = p.GetDoubles<2>(kOfxImageEffectPropProjectExtent);
    if (Infinite(r.x1)) r.x1 = offset[0];
    if (Infinite(r.y1)) r.y1 = offset[1];
    if (Infinite(r.x2)) r.x2 = offset[0] + extent[0];
    if (Infinite(r.y2)) r.y2 = offset[1] + extent[1];
  }
  return r;
}

OfxStatus GetRegionOfDefinition(OfxImageEffectHandle effect, OfxPropertySetHandle in_args,
                                OfxPropertySetHandle out_args) {
  Instance& instance = InstanceOf(effect);
  if (!Connected(instance.source)) return kOfxStatReplyDefault;
  const OfxRectD rod = SourceRegion(instance, PropertySet(in_args).GetDouble(kOfxPropTime));
  PropertySet(out_args).SetDoubles(kOfxImageEffectPropRegionOfDefinition,
                                   {rod.x1, rod.y1, rod.x2, rod.y2});
  return kOfxStatOK;
}

OfxStatus GetRegionsOfInterest(OfxImageEffectHandle effect, OfxPropertySetHandle in_args,
                               OfxPropertySetHandle out_args) {
  Instance& instance = InstanceOf(effect);
  if (!Connected(instance.source)) return kOfxStatReplyDefault;
  const OfxRectD layer = LayerRegion(instance, PropertySet(in_args).GetDouble(kOfxPropTime));
  PropertySet(out_args).SetDoubles(kSourceRoI.c_str(), {layer.x1, layer.y1, layer.x2, layer.y2});
  return kOfxStatOK;
}

OfxStatus GetClipPreferences(OfxImageEffectHandle effect, OfxPropertySetHandle out_args) {
  Instance& instance = InstanceOf(effect);
  PropertySet out(out_args);
  // The output changes from frame to frame with the pulse's history, even where no
  // parameter is animated (pulseKeys).
  out.SetInt(kOfxImageEffectFrameVarying, 1);
  if (!Connected(instance.source)) return kOfxStatOK;
  OfxPropertySetHandle props = nullptr;
  Check(Suites().effect->clipGetPropertySet(instance.source, &props),
        "clipGetPropertySet of the source");
  // An opaque source's ripple may pull in the transparent outside of the layer, so its
  // output is straight colour with alpha.
  const std::string source = PropertySet(props).GetString(kOfxImageEffectPropPreMultiplication);
  out.SetString(kOfxImageEffectPropPreMultiplication, source == kOfxImagePreMultiplied
                                                          ? kOfxImagePreMultiplied
                                                          : kOfxImageUnPreMultiplied);
  return kOfxStatOK;
}

}  // namespace undulor_ofx

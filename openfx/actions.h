// The actions the plug-in answers, one file each; each throws an OfxFailure (or a
// standard exception) on failure and returns the status otherwise.
#pragma once

#include "openfx/api/ofx_image_effect.h"

namespace undulor_ofx {

OfxStatus Describe(OfxImageEffectHandle descriptor);
OfxStatus DescribeInContext(OfxImageEffectHandle descriptor, OfxPropertySetHandle in_args);
OfxStatus CreateInstance(OfxImageEffectHandle effect);
OfxStatus DestroyInstance(OfxImageEffectHandle effect);
OfxStatus PurgeCaches(OfxImageEffectHandle effect);
OfxStatus GetRegionOfDefinition(OfxImageEffectHandle effect, OfxPropertySetHandle in_args,
                                OfxPropertySetHandle out_args);
OfxStatus GetRegionsOfInterest(OfxImageEffectHandle effect, OfxPropertySetHandle in_args,
                               OfxPropertySetHandle out_args);
OfxStatus GetClipPreferences(OfxImageEffectHandle effect, OfxPropertySetHandle out_args);
OfxStatus Render(OfxImageEffectHandle effect, OfxPropertySetHandle in_args);

}  // namespace undulor_ofx

#include "openfx/image.h"

#include <string>

#include "openfx/host_suites.h"
#include "openfx/ofx_failure.h"
#include "openfx/properties.h"

namespace undulor_ofx {

namespace {

hostsim::Depth DepthOf(const std::string& depth) {
  if (depth == kOfxBitDepthByte) return hostsim::Depth::k8;
  if (depth == kOfxBitDepthShort) return hostsim::Depth::k16;
  if (depth == kOfxBitDepthFloat) return hostsim::Depth::kFloat;
  throw OfxFailure(kOfxStatErrImageFormat,
                   "an image of depth " + depth + ", which the plug-in does not take");
}

}  // namespace

OfxStatus ClipImage::Fetch(OfxImageClipHandle clip, OfxTime time, ClipImage& image) {
  image.Release();
  OfxPropertySetHandle handle = nullptr;
  const OfxStatus status = Suites().effect->clipGetImage(clip, time, nullptr, &handle);
  if (status != kOfxStatOK) return status;
  image.handle_ = handle;  // released from here on, whatever follows
  const PropertySet p(handle);
  const std::string components = p.GetString(kOfxImageEffectPropComponents);
  if (components != kOfxImageComponentRGBA) {
    throw OfxFailure(kOfxStatErrImageFormat, "an image of components " + components + ", not RGBA");
  }
  ImageView& v = image.view_;
  v.depth = DepthOf(p.GetString(kOfxImageEffectPropPixelDepth));
  v.data = static_cast<unsigned char*>(p.GetPointer(kOfxImagePropData));
  const auto b = p.GetInts<4>(kOfxImagePropBounds);
  v.bounds = {b[0], b[1], b[2], b[3]};
  v.row_bytes = p.GetInt(kOfxImagePropRowBytes);
  v.premultiplied = p.GetString(kOfxImageEffectPropPreMultiplication) == kOfxImagePreMultiplied;
  const bool empty = v.bounds.x2 <= v.bounds.x1 || v.bounds.y2 <= v.bounds.y1;
  if (!empty && !v.data) throw OfxFailure(kOfxStatErrBadHandle, "an image without pixels");
  return kOfxStatOK;
}

ClipImage::~ClipImage() { Release(); }

void ClipImage::Release() {
  if (!handle_) return;
  Suites().effect->clipReleaseImage(handle_);
  handle_ = nullptr;
  view_ = ImageView{};
}

}  // namespace undulor_ofx

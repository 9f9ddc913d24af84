// An image the host gave for a clip at a time, released when it goes out of scope, on
// every path; and the facts of its pixels the plug-in reads.
#pragma once

#include <cstddef>

#include "hostsim/world.h"
#include "openfx/api/ofx_image_effect.h"

namespace undulor_ofx {

struct ImageView {
  unsigned char* data = nullptr;  // the pixel at (bounds.x1, bounds.y1)
  OfxRectI bounds{};              // pixel coordinates at the render scale, y up
  ptrdiff_t row_bytes = 0;        // from one row to the next one up; may be negative
  hostsim::Depth depth = hostsim::Depth::k8;
  bool premultiplied = false;

  unsigned char* Pixel(int x, int y) const {
    return data + static_cast<ptrdiff_t>(y - bounds.y1) * row_bytes +
           static_cast<ptrdiff_t>(x - bounds.x1) *
               static_cast<ptrdiff_t>(hostsim::PixelSize(depth));
  }
};

class ClipImage {
 public:
  // clipGetImage of the whole region the host gives (the region of interest). A refusal
  // leaves the image empty and is returned; an image of a depth or components the
  // plug-in did not ask for throws (kOfxStatErrImageFormat), released first.
  static OfxStatus Fetch(OfxImageClipHandle clip, OfxTime time, ClipImage& image);

  ClipImage() = default;
  ~ClipImage();
  ClipImage(const ClipImage&) = delete;
  ClipImage& operator=(const ClipImage&) = delete;

  explicit operator bool() const { return handle_ != nullptr; }
  const ImageView& view() const { return view_; }

 private:
  void Release();

  OfxPropertySetHandle handle_ = nullptr;
  ImageView view_;
};

}  // namespace undulor_ofx

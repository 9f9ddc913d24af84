// The best-quality baseline: the same alpha-weighted box average the area sampler
// computes, done the way an image library does it, per frame: the premultiplied frame's
// integral image (cv::integral), the radial table, and per pixel the source point, the
// box sized to the ripple's stretch and its average from four corners of the integral.
#pragma once

#include <memory>

#include "hostsim/world.h"
#include "render/pulse_profile.h"

namespace undulor_bench {

class AreaBaseline {
 public:
  // `input` is read in place and must outlive the baseline; (cx, cy) is the centre in
  // buffer pixels, r the radius the profile spans.
  AreaBaseline(const hostsim::World& input, const PulseProfile& profile, double cx, double cy,
               double r);
  ~AreaBaseline();
  AreaBaseline(const AreaBaseline&) = delete;
  AreaBaseline& operator=(const AreaBaseline&) = delete;

  // One frame with the library's own threads set to `threads` (0: every core).
  void Frame(unsigned threads);

  // The last frame, in the input's pixel layout.
  const void* output_row(A_long y) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace undulor_bench

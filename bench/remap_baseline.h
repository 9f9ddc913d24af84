// The baseline: the same concentric displacement done the way a tuned image library
// does it, per frame: a radial lookup table from the profile, source maps built from
// it, then one remap of the image (nearest for draft, bilinear for best).
#pragma once

#include <memory>

#include "hostsim/world.h"
#include "render/pulse_profile.h"

namespace undulor_bench {

class RemapBaseline {
 public:
  // `input` is read in place and must outlive the baseline; (cx, cy) is the centre in
  // buffer pixels, r the radius the profile spans.
  RemapBaseline(const hostsim::World& input, const PulseProfile& profile, double cx, double cy,
                double r);
  ~RemapBaseline();
  RemapBaseline(const RemapBaseline&) = delete;
  RemapBaseline& operator=(const RemapBaseline&) = delete;

  // One frame with the library's own threads set to `threads` (0: every core).
  void Frame(bool bilinear, unsigned threads);

  // The last frame, in the input's pixel layout.
  const void* output_row(A_long y) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace undulor_bench

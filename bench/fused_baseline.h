// The draft baseline: the same concentric displacement as one fused loop, as a
// performance engineer writes it for this machine: per eight pixels the source points in
// single precision from a radial table, the nearest pixels gathered straight from the
// input (the rows ahead prefetched), and the output stored; rows on every thread.
#pragma once

#include "bench/radial_table.h"
#include "hostsim/world.h"
#include "render/pulse_profile.h"

namespace undulor_bench {

class FusedBaseline {
 public:
  // `input` is read in place and must outlive the baseline; (cx, cy) is the centre in
  // buffer pixels.
  FusedBaseline(const hostsim::World& input, const PulseProfile& profile, double cx, double cy);

  // One frame on `threads` threads (0: every core).
  void Frame(unsigned threads);

  // The last frame, in the input's pixel layout.
  const void* output_row(A_long y) const { return output_.Row<unsigned char>(y); }

 private:
  const hostsim::World& input_;
  hostsim::World output_;
  const PulseProfile& profile_;
  double cx_, cy_;
  RadialTable table_;
};

}  // namespace undulor_bench

// What the baselines share: the frame they read and the one they write, the scene's
// profile and centre, and the radial table made from them each frame.
#pragma once

#include <memory>

#include "bench/radial_table.h"
#include "hostsim/world.h"
#include "render/pulse_profile.h"

namespace undulor_bench {

class Baseline {
 public:
  // `input` and `profile` are read in place and must outlive the baseline; (cx, cy) is
  // the centre in buffer pixels.
  Baseline(const hostsim::World& input, const PulseProfile& profile, double cx, double cy)
      : input_(input),
        output_(input.depth(), input.width(), input.height()),
        profile_(profile),
        cx_(cx),
        cy_(cy) {}
  virtual ~Baseline() = default;
  Baseline(const Baseline&) = delete;
  Baseline& operator=(const Baseline&) = delete;

  // One frame on `threads` threads (0: every core).
  virtual void Frame(unsigned threads) = 0;

  // The last frame, in the input's pixel layout.
  const void* output_row(A_long y) const { return output_.Row<unsigned char>(y); }

 protected:
  const hostsim::World& input_;
  hostsim::World output_;
  const PulseProfile& profile_;
  double cx_, cy_;
  RadialTable table_;
};

}  // namespace undulor_bench

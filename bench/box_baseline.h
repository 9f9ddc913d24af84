// The best-quality baseline: the same alpha-weighted box average the area sampler
// computes, done directly, as a performance engineer writes it for this machine: the
// input premultiplied once into float pixels (a band of rows at a time, into memory each
// thread reuses), and per pixel its box summed over a fixed window of 4 x 3 pixels in
// SIMD, with coverage weights along both edges. A frame whose ripple makes any box too
// large for the window also gets a summed-area table of the premultiplied input, built on
// every thread, for the boxes that need it.
#pragma once

#include <vector>

#include "bench/baseline.h"

namespace undulor_bench {

class BoxBaseline final : public Baseline {
 public:
  BoxBaseline(const hostsim::World& input, const PulseProfile& profile, double cx, double cy);
  void Frame(unsigned threads) override;

  // Whether the last frame needed the summed-area table.
  bool used_table() const { return used_table_; }

 private:
  // A row of zeros: the window's room past the input.
  std::vector<float> zero_row_;
  // A frame with large boxes: the whole input premultiplied, (alpha, colour x alpha) per
  // pixel with room right of each row for the window, and its rows.
  std::vector<float> premultiplied_;
  std::vector<const float*> rows_;
  // Four doubles per corner, (width + 1) x (height + 1) corners, when a frame needs it.
  std::vector<double> sums_;
  bool used_table_ = false;
};

}  // namespace undulor_bench

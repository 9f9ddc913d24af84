// The draft baseline: the same concentric displacement as one fused loop, as a
// performance engineer writes it for this machine: per eight pixels the source points in
// single precision from a radial table, the nearest pixels gathered straight from the
// input (the rows ahead prefetched), and the output stored; rows on every thread.
#pragma once

#include "bench/baseline.h"

namespace undulor_bench {

class FusedBaseline final : public Baseline {
 public:
  using Baseline::Baseline;
  void Frame(unsigned threads) override;
};

}  // namespace undulor_bench

// The layer the module's reference fingerprints (module_fingerprints.inc) are rendered
// from, for every test that is held to them.
#pragma once

#include "hostsim/world_ops.h"

namespace undulor_test {

constexpr A_long kReferenceWidth = 48, kReferenceHeight = 36;

// A checker with a green ramp across it and alpha one half on every seventh diagonal.
inline hostsim::World ReferenceLayer(hostsim::Depth depth) {
  hostsim::World w(depth, kReferenceWidth, kReferenceHeight);
  hostsim::FillWorld(w, [](A_long x, A_long y) {
    PF_PixelFloat p = hostsim::Checker(x, y, 5);
    p.green = static_cast<float>(x) / kReferenceWidth;
    p.alpha = (x + y) % 7 == 0 ? 0.5f : 1.0f;
    return p;
  });
  return w;
}

}  // namespace undulor_test

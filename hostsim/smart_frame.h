// The SmartFX protocol's state across one frame's pre-render and render.
#pragma once

#include <array>
#include <set>
#include <vector>

#include "host/smart_render.h"
#include "hostsim/world.h"

namespace hostsim {

struct SmartFrameState {
  const PF_EffectWorld* layer = nullptr;  // the input layer, origin at its layer position
  PF_EffectWorld* output = nullptr;
  std::set<A_long> checkout_ids;  // layer checkouts made in pre-render
  std::set<A_long> pixels_out;    // of those, the ones whose pixels are checked out
  PF_RenderRequest request{};

  PF_PreRenderInput pre_input{};
  PF_PreRenderOutput pre_output{};
  PF_PreRenderCallbacks pre_cb{};
  PF_PreRenderExtra pre_extra{};
  PF_SmartRenderInput render_input{};
  PF_SmartRenderCallbacks render_cb{};
  PF_SmartRenderExtra render_extra{};
};

// What a SmartFX frame did, for tests and tools.
struct SmartFrameReport {
  PF_Err pre_render_err = PF_Err_NONE;
  PF_Err render_err = PF_Err_NONE;
  bool render_sent = false;
  // The pre-render output record as the effect left it.
  PF_PreRenderOutput pre_render_output{};
  // The first 16 bytes of the pre-render data, when there was any: this effect's
  // rectangle.
  bool has_pre_render_data = false;
  std::array<A_long, 4> pre_render_rect{};
  std::vector<A_long> checkout_ids;
};

// The layer's whole rectangle in layer coordinates: the world's size placed at its origin.
PF_LRect LayerRect(const PF_EffectWorld& layer);

}  // namespace hostsim

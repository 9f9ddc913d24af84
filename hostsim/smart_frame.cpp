// The host's side of SmartFX: checkout_layer in pre-render, the pixel and output
// checkouts in render, and the pre-render data, which the host owns once pre-render
// returns and disposes of through the effect's deleter.
#include "hostsim/smart_frame.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "hostsim/host_state.h"

namespace hostsim {

namespace {

PF_LRect Clamp(const PF_LRect& r, const PF_LRect& bounds) {
  PF_LRect out;
  out.left = std::clamp(r.left, bounds.left, bounds.right);
  out.right = std::clamp(r.right, bounds.left, bounds.right);
  out.top = std::clamp(r.top, bounds.top, bounds.bottom);
  out.bottom = std::clamp(r.bottom, bounds.top, bounds.bottom);
  return out;
}

PF_Err CheckoutLayer(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long checkout_id,
                     const PF_RenderRequest* req, A_long what_time, A_long time_step,
                     A_u_long time_scale, PF_CheckoutResult* result) {
  HostState& state = *StateOf(effect_ref);
  SmartFrameState& smart = *state.smart;
  // The callbacks of each command are the command's: a pointer kept from one is no
  // way into another.
  if (!state.CallAllowed("checkout_layer", {PF_Cmd_SMART_PRE_RENDER})) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  PF_Err err = state.faults.OnCall(HostCall::kCheckoutLayer);
  if (!err && (!req || !result || !smart.layer)) err = PF_Err_BAD_CALLBACK_PARAM;
  if (!err && index != 0) err = PF_Err_INVALID_INDEX;  // the input is the only layer
  EventBuilder event(HostCall::kCheckoutLayer);
  event.Int("index", index).Int("checkout_id", checkout_id).Rect("rect", req ? &req->rect : nullptr);
  if (req) {
    event.Int("field", req->field)
        .Int("channel_mask", req->channel_mask)
        .Int("preserve_rgb_of_zero_alpha", req->preserve_rgb_of_zero_alpha);
  }
  event.Int("time", what_time).Int("time_step", time_step).Int("time_scale", time_scale);
  state.trace.Record(event.Done(err));
  if (err) return err;
  std::memset(result, 0, sizeof *result);
  result->max_result_rect = LayerRect(*smart.layer);
  result->result_rect = Clamp(req->rect, result->max_result_rect);
  result->par = state.settings.pixel_aspect;
  result->ref_width = smart.layer->width;
  result->ref_height = smart.layer->height;
  smart.checkout_ids.insert(checkout_id);
  return PF_Err_NONE;
}

PF_Err CheckoutLayerPixels(PF_ProgPtr effect_ref, A_long checkout_id, PF_EffectWorld** pixels) {
  HostState& state = *StateOf(effect_ref);
  SmartFrameState& smart = *state.smart;
  if (!state.CallAllowed("checkout_layer_pixels", {PF_Cmd_SMART_RENDER})) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  PF_Err err = state.faults.OnCall(HostCall::kCheckoutLayerPixels);
  if (!err && !pixels) err = PF_Err_BAD_CALLBACK_PARAM;
  // Pixels come only for a checkout the effect made in pre-render.
  if (!err && smart.checkout_ids.count(checkout_id) == 0) err = PF_Err_BAD_CALLBACK_PARAM;
  state.trace.Record(
      EventBuilder(HostCall::kCheckoutLayerPixels).Int("checkout_id", checkout_id).Done(err));
  if (err) return err;
  *pixels = state.faults.null_layer_pixels ? nullptr : const_cast<PF_EffectWorld*>(smart.layer);
  if (*pixels) {
    smart.pixels_out.insert(checkout_id);
    state.command_input = InfoOf(smart.layer);
  }
  return PF_Err_NONE;
}

// Once the last of its checkouts is checked in, the layer is no longer the effect's to
// read: the host's services refuse it.
PF_Err CheckinLayerPixels(PF_ProgPtr effect_ref, A_long checkout_id) {
  HostState& state = *StateOf(effect_ref);
  if (!state.CallAllowed("checkin_layer_pixels", {PF_Cmd_SMART_RENDER})) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  SmartFrameState& smart = *state.smart;
  PF_Err err = state.faults.OnCall(HostCall::kCheckinLayerPixels);
  state.trace.Record(
      EventBuilder(HostCall::kCheckinLayerPixels).Int("checkout_id", checkout_id).Done(err));
  // A refused check-in still takes the pixels back, as checkin_param does.
  if (smart.pixels_out.erase(checkout_id) == 0) {
    state.Violation("checkin_layer_pixels of checkout " + std::to_string(checkout_id) +
                    ", whose pixels are not checked out");
    return err ? err : PF_Err_BAD_CALLBACK_PARAM;
  }
  if (smart.pixels_out.empty() && state.command != kNoCommand) state.command_input = nullptr;
  return err;
}

PF_Err CheckoutOutput(PF_ProgPtr effect_ref, PF_EffectWorld** output) {
  HostState& state = *StateOf(effect_ref);
  if (!state.CallAllowed("checkout_output", {PF_Cmd_SMART_RENDER})) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  PF_Err err = state.faults.OnCall(HostCall::kCheckoutOutput);
  if (!err && !output) err = PF_Err_BAD_CALLBACK_PARAM;
  state.trace.Record(EventBuilder(HostCall::kCheckoutOutput).Done(err));
  if (err) return err;
  *output = state.faults.null_output ? nullptr : state.smart->output;
  if (*output) state.command_output = InfoOf(*output);
  return PF_Err_NONE;
}

}  // namespace

PF_LRect LayerRect(const PF_EffectWorld& layer) {
  return {layer.origin_x, layer.origin_y, layer.origin_x + layer.width,
          layer.origin_y + layer.height};
}

void PrepareSmartFrame(HostState& state, const PF_EffectWorld& layer, const PF_LRect& request) {
  SmartFrameState& smart = *state.smart;
  smart = SmartFrameState{};
  smart.layer = &layer;
  smart.request.rect = request;
  smart.request.field = PF_Field_FRAME;
  smart.request.channel_mask = 0xF;  // alpha, red, green, blue
  smart.request.preserve_rgb_of_zero_alpha = 1;

  smart.pre_input.output_request = smart.request;
  smart.pre_input.bitdepth = 0;
  smart.pre_cb.checkout_layer = CheckoutLayer;
  smart.pre_extra = {&smart.pre_input, &smart.pre_output, &smart.pre_cb};

  smart.render_cb.checkout_layer_pixels = CheckoutLayerPixels;
  smart.render_cb.checkin_layer_pixels = CheckinLayerPixels;
  smart.render_cb.checkout_output = CheckoutOutput;
  smart.render_input.output_request = smart.request;
  smart.render_extra = {&smart.render_input, &smart.render_cb};
}

void FinishSmartFrame(HostState& state) {
  SmartFrameState& smart = *state.smart;
  void* data = smart.pre_output.pre_render_data;
  const PF_DeletePreRenderDataFunc deleter = smart.pre_output.delete_pre_render_data_func;
  if (data && deleter) {
    state.pre_render_data.push_back({data, deleter});
  } else if (data) {
    // A host frees data without a deleter with the C runtime's free(), whatever made it.
    state.Violation("SMART_PRE_RENDER left pre_render_data without delete_pre_render_data_func, "
                    "which a host frees with free()");
  }
  state.DisposePreRenderData(state.settings.pre_render_data_frames_kept);
  smart.layer = nullptr;
  smart.output = nullptr;
}

void HostState::DisposePreRenderData(size_t keep) {
  while (pre_render_data.size() > keep) {
    const PreRenderData d = pre_render_data.front();
    pre_render_data.pop_front();
    d.deleter(d.data);
  }
}

}  // namespace hostsim

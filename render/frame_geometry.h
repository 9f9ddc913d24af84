// The frame's geometry: scale factors between buffer pixels and full-resolution square
// units, the input's bounds in those units, and the ripple radius.
#pragma once

#include "effect/render_context.h"
#include "host/effect_records.h"

struct ScaleFactors {
  double sx, sy;          // buffer pixels per full-resolution unit
  double inv_sx, inv_sy;  // full-resolution units per buffer pixel
  double fix_sx, fix_sy;  // full-resolution units to 16.16 buffer coordinates
};

struct SourceBounds {
  double left, top, right, bottom;  // the input layer, full-resolution units
  double off_x, off_y;  // output buffer position to input buffer position, full-res units
  double origin_shift_x, origin_shift_y;  // output origin shift, buffer pixels
};

ScaleFactors ComputeScaleFactors(const PF_InData& in_data);

// Classic path: the input world's size.
SourceBounds ClassicSourceBounds(const PF_EffectWorld& input, const ScaleFactors& s);

// SmartFX path: the input's whole rectangle from the pre-render data, and the origins.
SourceBounds SmartSourceBounds(const PreRenderRect& rect, const PF_EffectWorld& input,
                               const PF_EffectWorld& output, const ScaleFactors& s);

// Distance from (cx, cy) to the farthest corner of the bounds, at least 1.
double RippleRadius(const PF_InData& in_data, const SourceBounds& b, double cx, double cy);

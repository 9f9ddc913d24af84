// utils->copy and utils->fill.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "hostsim/host_state.h"
#include "hostsim/pixel_traits.h"

namespace hostsim {

namespace {

PF_Rect WholeWorld(const PF_EffectWorld& w) { return {0, 0, w.width, w.height}; }

bool IsEmpty(const PF_Rect& r) { return r.left >= r.right || r.top >= r.bottom; }

unsigned char* PixelAddress(const PF_EffectWorld& w, A_long x, A_long y, size_t pixel_size) {
  return static_cast<unsigned char*>(w.data) + static_cast<ptrdiff_t>(y) * w.rowbytes +
         static_cast<ptrdiff_t>(x) * static_cast<ptrdiff_t>(pixel_size);
}

// Nearest-neighbour mapping of destination column or row `d` of [d0, d1) onto
// [s0, s1): equal sizes map one to one.
A_long MapNearest(A_long d, A_long d0, A_long d1, A_long s0, A_long s1) {
  const int64_t dn = static_cast<int64_t>(d1) - d0;
  const int64_t sn = static_cast<int64_t>(s1) - s0;
  if (dn == sn) return static_cast<A_long>(s0 + (static_cast<int64_t>(d) - d0));
  const double f = (static_cast<double>(d - d0) + 0.5) * static_cast<double>(sn) / dn;
  return static_cast<A_long>(s0 + static_cast<int64_t>(std::floor(f)));
}

template <class Pixel>
void FillRect(const PF_EffectWorld& world, const PF_Rect& r, const Pixel& value) {
  for (A_long y = r.top; y < r.bottom; ++y) {
    Pixel* row = reinterpret_cast<Pixel*>(PixelAddress(world, 0, y, sizeof(Pixel)));
    std::fill(row + r.left, row + r.right, value);
  }
}

}  // namespace

// Pixels whose source falls outside the source world are left as they are.
PF_Err HostCopy(PF_ProgPtr effect_ref, PF_EffectWorld* src, PF_EffectWorld* dst,
                const PF_Rect* src_r, const PF_Rect* dst_r) {
  HostState& state = *StateOf(effect_ref);
  PF_Err err = state.faults.OnCall(HostCall::kCopy);
  Depth src_depth{}, dst_depth{};
  if (!err && (!WorldDepth(src, src_depth) || !WorldDepth(dst, dst_depth) ||
               src_depth != dst_depth)) {
    err = PF_Err_BAD_CALLBACK_PARAM;
  }
  if (!err && (!state.WorldAllowed(src, false, "utils->copy") ||
               !state.WorldAllowed(dst, true, "utils->copy"))) {
    err = PF_Err_BAD_CALLBACK_PARAM;
  }
  state.trace.Record(
      EventBuilder(HostCall::kCopy).Rect("src_rect", src_r).Rect("dst_rect", dst_r).Done(err));
  if (err) return err;
  SettleClear(state, src);
  SettleClear(state, dst);

  const PF_Rect s = src_r ? *src_r : WholeWorld(*src);
  const PF_Rect d = dst_r ? *dst_r : WholeWorld(*dst);
  if (IsEmpty(s) || IsEmpty(d)) return PF_Err_NONE;
  const size_t px = PixelSize(dst_depth);
  const A_long x0 = std::max<A_long>(d.left, 0), x1 = std::min(d.right, dst->width);
  const A_long y0 = std::max<A_long>(d.top, 0), y1 = std::min(d.bottom, dst->height);
  for (A_long y = y0; y < y1; ++y) {
    const A_long sy = MapNearest(y, d.top, d.bottom, s.top, s.bottom);
    if (sy < 0 || sy >= src->height) continue;
    for (A_long x = x0; x < x1; ++x) {
      const A_long sx = MapNearest(x, d.left, d.right, s.left, s.right);
      if (sx < 0 || sx >= src->width) continue;
      std::memcpy(PixelAddress(*dst, x, y, px), PixelAddress(*src, sx, sy, px), px);
    }
  }
  MarkWorldChanged(dst);
  return PF_Err_NONE;
}

PF_Err HostFill(PF_ProgPtr effect_ref, const PF_Pixel8* color, const PF_Rect* dst_rect,
                PF_EffectWorld* world) {
  HostState& state = *StateOf(effect_ref);
  PF_Err err = state.faults.OnCall(HostCall::kFill);
  Depth depth{};
  if (!err && !WorldDepth(world, depth)) err = PF_Err_BAD_CALLBACK_PARAM;
  if (!err && !state.WorldAllowed(world, true, "utils->fill")) err = PF_Err_BAD_CALLBACK_PARAM;
  EventBuilder event(HostCall::kFill);
  event.Rect("rect", dst_rect).Int("null_color", color == nullptr);
  if (color) {
    event.Int("alpha", color->alpha).Int("red", color->red).Int("green", color->green).Int(
        "blue", color->blue);
  }
  state.trace.Record(event.Done(err));
  if (err) return err;
  SettleClear(state, world);

  PF_Rect r = dst_rect ? *dst_rect : WholeWorld(*world);
  r.left = std::max<A_long>(r.left, 0);
  r.top = std::max<A_long>(r.top, 0);
  r.right = std::min(r.right, world->width);
  r.bottom = std::min(r.bottom, world->height);
  if (IsEmpty(r)) return PF_Err_NONE;
  const PF_Pixel8 c = color ? *color : PF_Pixel8{0, 0, 0, 0};
  // The 8-bit colour in the world's own scale: 128 is 16448 at 16 bits, 128/255 in float.
  const PF_PixelFloat unit = {c.alpha / 255.0f, c.red / 255.0f, c.green / 255.0f,
                              c.blue / 255.0f};
  WithPixelType(depth, [&](auto pixel) {
    using Pixel = decltype(pixel);
    FillRect(*world, r, FromUnit<Pixel>(unit));
  });
  MarkWorldChanged(world);
  return PF_Err_NONE;
}

}  // namespace hostsim

// utils->iterate, utils->iterate16 and the "PF iterateFloat Suite": the pixel function
// over an area of the destination, in bands of rows on the host's worker threads. The
// host clears the worlds it makes for a frame in the same bands.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "hostsim/host_state.h"
#include "hostsim/pixel_traits.h"
#include "hostsim/thread_pool.h"
#include "hostsim/unimplemented.h"

namespace hostsim {

namespace {

// Enough rows per band that a band is worth a task, few enough that every thread gets
// several and a thread slowed by another process does not hold the others up.
constexpr long long kMinPixelsPerBand = 4096;
constexpr unsigned kBandsPerThread = 8;

// Rows per band for `rows` rows of `width` pixels on `threads` threads.
long long BandRows(long long rows, long long width, unsigned threads) {
  long long band_rows = (rows + threads * kBandsPerThread - 1) / (threads * kBandsPerThread);
  band_rows = std::max(band_rows, (kMinPixelsPerBand + width - 1) / width);
  return std::max(band_rows, 1LL);
}

template <class Pixel>
Pixel* PixelRow(const PF_EffectWorld& w, A_long y) {
  return reinterpret_cast<Pixel*>(static_cast<unsigned char*>(w.data) +
                                  static_cast<ptrdiff_t>(y) * w.rowbytes);
}

template <class Pixel>
PF_Err Iterate(HostCall call, PF_InData* in_data, A_long progress_base, A_long progress_final,
               PF_EffectWorld* src, const PF_Rect* area, void* refcon,
               PF_Err (*pix_fn)(void*, A_long, A_long, Pixel*, Pixel*), PF_EffectWorld* dst) {
  if (!in_data) return PF_Err_BAD_CALLBACK_PARAM;
  HostState& state = *StateOf(in_data->effect_ref);
  PF_Err err = state.faults.OnCall(call);
  Depth dst_depth{}, src_depth{};
  constexpr Depth kDepth = PixelTraits<Pixel>::kDepth;
  if (!err && (!pix_fn || !WorldDepth(dst, dst_depth) || dst_depth != kDepth)) {
    err = PF_Err_BAD_CALLBACK_PARAM;
  }
  if (!err && src && (!WorldDepth(src, src_depth) || src_depth != kDepth)) {
    err = PF_Err_BAD_CALLBACK_PARAM;
  }
  state.trace.Record(EventBuilder(call)
                         .Rect("area", area)
                         .Int("progress_base", progress_base)
                         .Int("progress_final", progress_final)
                         .Int("src", src != nullptr)
                         .Done(err));
  if (err) return err;

  PF_Rect r = area ? *area : PF_Rect{0, 0, dst->width, dst->height};
  r.left = std::max<A_long>(r.left, 0);
  r.top = std::max<A_long>(r.top, 0);
  r.right = std::min(r.right, dst->width);
  r.bottom = std::min(r.bottom, dst->height);
  if (src) {
    r.right = std::min(r.right, src->width);
    r.bottom = std::min(r.bottom, src->height);
  }
  if (r.left >= r.right || r.top >= r.bottom) return PF_Err_NONE;

  const long long rows = r.bottom - r.top;
  const long long width = r.right - r.left;
  const long long band_rows = BandRows(rows, width, state.pool->thread_count());
  const size_t bands = static_cast<size_t>((rows + band_rows - 1) / band_rows);

  std::atomic<PF_Err> first_error{PF_Err_NONE};
  const auto record = [&](PF_Err e) {
    PF_Err expected = PF_Err_NONE;
    first_error.compare_exchange_strong(expected, e);
  };
  state.pool->Run(bands, &state, [&](size_t band) {
    if (first_error.load(std::memory_order_relaxed)) return;
    if (state.abort_requested.load(std::memory_order_relaxed)) {
      record(PF_Interrupt_CANCEL);
      return;
    }
    // Locals, not the captures: the pixel function is opaque, so the compiler would
    // otherwise reload every captured value after each call.
    const auto fn = pix_fn;
    void* const ref = refcon;
    const A_long x0 = r.left, x1 = r.right;
    const A_long y0 = r.top + static_cast<A_long>(band * band_rows);
    const A_long y1 = static_cast<A_long>(std::min<long long>(y0 + band_rows, r.bottom));
    for (A_long y = y0; y < y1; ++y) {
      Pixel* out = PixelRow<Pixel>(*dst, y);
      PF_Err e = PF_Err_NONE;
      if (src) {
        Pixel* in = PixelRow<Pixel>(*src, y);
        for (A_long x = x0; x < x1 && !e; ++x) e = fn(ref, x, y, in + x, out + x);
      } else {
        for (A_long x = x0; x < x1 && !e; ++x) e = fn(ref, x, y, nullptr, out + x);
      }
      if (e) {
        record(e);
        return;
      }
    }
  });
  MarkWorldChanged(dst);
  return first_error.load();
}

PF_Err IterateFloat(PF_InData* in_data, A_long base, A_long final, PF_EffectWorld* src,
                    const PF_Rect* area, void* refcon, PF_IteratePixelFloatFunc pix_fn,
                    PF_EffectWorld* dst) {
  return Iterate<PF_PixelFloat>(HostCall::kIterateFloat, in_data, base, final, src, area, refcon,
                                pix_fn, dst);
}

const PF_iterateFloatSuite1 kIterateFloatSuite = {
    IterateFloat,
    HOSTSIM_UNIMPLEMENTED(decltype(PF_iterateFloatSuite1::iterate_origin), "iterate_origin"),
    HOSTSIM_UNIMPLEMENTED(decltype(PF_iterateFloatSuite1::iterate_origin_non_clip_src),
                          "iterate_origin_non_clip_src")};

}  // namespace

PF_Err HostIterate8(PF_InData* in_data, A_long base, A_long final, PF_EffectWorld* src,
                    const PF_Rect* area, void* refcon, PF_IteratePixel8Func pix_fn,
                    PF_EffectWorld* dst) {
  return Iterate<PF_Pixel8>(HostCall::kIterate, in_data, base, final, src, area, refcon, pix_fn, dst);
}

PF_Err HostIterate16(PF_InData* in_data, A_long base, A_long final, PF_EffectWorld* src,
                     const PF_Rect* area, void* refcon, PF_IteratePixel16Func pix_fn,
                     PF_EffectWorld* dst) {
  return Iterate<PF_Pixel16>(HostCall::kIterate16, in_data, base, final, src, area, refcon, pix_fn,
                             dst);
}

const PF_iterateFloatSuite1* IterateFloatSuite() { return &kIterateFloatSuite; }

void ClearWorld(HostState& state, const PF_EffectWorld& world) {
  if (world.width <= 0 || world.height <= 0) return;
  const long long band_rows = BandRows(world.height, world.width, state.pool->thread_count());
  const size_t bands = static_cast<size_t>((world.height + band_rows - 1) / band_rows);
  const size_t rowbytes = static_cast<size_t>(world.rowbytes);
  state.pool->Run(bands, &state, [&](size_t band) {
    const size_t y0 = band * static_cast<size_t>(band_rows);
    const size_t y1 = std::min(y0 + static_cast<size_t>(band_rows), static_cast<size_t>(world.height));
    std::memset(static_cast<unsigned char*>(world.data) + y0 * rowbytes, 0, (y1 - y0) * rowbytes);
  });
}

}  // namespace hostsim

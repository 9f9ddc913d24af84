// utils->iterate, utils->iterate16 and the "PF iterateFloat Suite": the pixel function
// over an area of the destination, in bands of rows on the host's worker threads.
#include <algorithm>
#include <atomic>

#include "hostsim/host_state.h"
#include "hostsim/pixel_traits.h"
#include "hostsim/thread_pool.h"

namespace hostsim {

namespace {

// Enough rows per band that a band is worth a task, few enough that every thread gets
// several and a slow band does not hold the others up.
constexpr long long kMinPixelsPerBand = 4096;
constexpr unsigned kBandsPerThread = 4;

template <class Pixel>
Pixel* PixelRow(const PF_EffectWorld& w, A_long y) {
  return reinterpret_cast<Pixel*>(static_cast<unsigned char*>(w.data) +
                                  static_cast<ptrdiff_t>(y) * w.rowbytes);
}

template <class Pixel>
PF_Err Iterate(HostCall call, PF_InData* in_data, PF_EffectWorld* src, const PF_Rect* area,
               void* refcon, PF_Err (*pix_fn)(void*, A_long, A_long, Pixel*, Pixel*),
               PF_EffectWorld* dst) {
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
  state.trace.Record(EventBuilder(call).Rect("area", area).Int("src", src != nullptr).Done(err));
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
  const unsigned threads = state.pool->thread_count();
  long long band_rows = (rows + threads * kBandsPerThread - 1) / (threads * kBandsPerThread);
  band_rows = std::max(band_rows, (kMinPixelsPerBand + width - 1) / width);
  band_rows = std::max(band_rows, 1LL);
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
    const A_long y0 = r.top + static_cast<A_long>(band * band_rows);
    const A_long y1 = static_cast<A_long>(std::min<long long>(y0 + band_rows, r.bottom));
    for (A_long y = y0; y < y1; ++y) {
      Pixel* out = PixelRow<Pixel>(*dst, y);
      Pixel* in = src ? PixelRow<Pixel>(*src, y) : nullptr;
      for (A_long x = r.left; x < r.right; ++x) {
        if (PF_Err e = pix_fn(refcon, x, y, in ? in + x : nullptr, out + x)) {
          record(e);
          return;
        }
      }
    }
  });
  MarkWorldChanged(dst);
  return first_error.load();
}

PF_Err IterateFloat(PF_InData* in_data, A_long, A_long, PF_EffectWorld* src, const PF_Rect* area,
                    void* refcon, PF_IteratePixelFloatFunc pix_fn, PF_EffectWorld* dst) {
  return Iterate<PF_PixelFloat>(HostCall::kIterateFloat, in_data, src, area, refcon, pix_fn, dst);
}

const PF_iterateFloatSuite1 kIterateFloatSuite = {IterateFloat};

}  // namespace

PF_Err HostIterate8(PF_InData* in_data, A_long, A_long, PF_EffectWorld* src, const PF_Rect* area,
                    void* refcon, PF_IteratePixel8Func pix_fn, PF_EffectWorld* dst) {
  return Iterate<PF_Pixel8>(HostCall::kIterate, in_data, src, area, refcon, pix_fn, dst);
}

PF_Err HostIterate16(PF_InData* in_data, A_long, A_long, PF_EffectWorld* src,
                     const PF_Rect* area, void* refcon, PF_IteratePixel16Func pix_fn,
                     PF_EffectWorld* dst) {
  return Iterate<PF_Pixel16>(HostCall::kIterate16, in_data, src, area, refcon, pix_fn, dst);
}

const PF_iterateFloatSuite1* IterateFloatSuite() { return &kIterateFloatSuite; }

}  // namespace hostsim

// utils->iterate, utils->iterate16 and the "PF iterateFloat Suite": the pixel function
// over an area of the destination, in bands of rows on the host's worker threads; the
// run suite's iterate_rows, a row function over the rows in the same bands. The
// host clears the worlds it makes for a frame in the same bands, and leaves to an
// iteration over such a world what the iteration writes.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <string_view>
#include <vector>

#include "hostsim/host_state.h"
#include "hostsim/pixel_traits.h"
#include "hostsim/unimplemented.h"
#include "hostsim/workers.h"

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

unsigned char* ByteRow(const PF_EffectWorld& w, A_long y) {
  return static_cast<unsigned char*>(w.data) + static_cast<ptrdiff_t>(y) * w.rowbytes;
}

// Zero rows [y0, y1), whole, in bands on the host's threads.
void ClearRows(HostState& state, const PF_EffectWorld& world, A_long y0, A_long y1) {
  if (y0 >= y1) return;
  const long long band_rows = BandRows(y1 - y0, world.width, state.workers->thread_count());
  const size_t bands = static_cast<size_t>((y1 - y0 + band_rows - 1) / band_rows);
  const size_t rowbytes = static_cast<size_t>(world.rowbytes);
  state.RunBands(bands, [&](size_t band) {
    const A_long b0 = y0 + static_cast<A_long>(band * band_rows);
    const A_long b1 = static_cast<A_long>(std::min<long long>(b0 + band_rows, y1));
    std::memset(ByteRow(world, b0), 0, static_cast<size_t>(b1 - b0) * rowbytes);
  });
}

// Zero pixels [x0, x1) of row y, and the row's padding too when x1 is the width.
void ClearSpan(const PF_EffectWorld& world, size_t pixel_size, A_long y, A_long x0, A_long x1) {
  if (x0 >= x1) return;
  const size_t end = x1 >= world.width ? static_cast<size_t>(world.rowbytes) : x1 * pixel_size;
  std::memset(ByteRow(world, y) + x0 * pixel_size, 0, end - x0 * pixel_size);
}

// Zero what an iteration over r does not write.
void ClearOutside(HostState& state, const PF_EffectWorld& world, size_t pixel_size, const PF_Rect& r) {
  if (r.left >= r.right || r.top >= r.bottom) {
    ClearWorld(state, world);
    return;
  }
  ClearRows(state, world, 0, r.top);
  ClearRows(state, world, r.bottom, world.height);
  for (A_long y = r.top; y < r.bottom; ++y) {
    ClearSpan(world, pixel_size, y, 0, r.left);
    ClearSpan(world, pixel_size, y, r.right, world.width);
  }
}

// The rows of `area` of `dst` in bands on the host's threads: `rows(y, x0, x1, in, out,
// stop)` writes pixels [x0, x1) of row y (in and out point at the rows' first pixels; in
// is null without a source) and returns its first error, with `stop` the first pixel it
// did not write. `event` is the call's trace record, its arguments given.
template <class Pixel, class Rows>
PF_Err IterateArea(HostCall call, EventBuilder event, PF_InData* in_data, PF_EffectWorld* src,
                   const PF_Rect* area, bool have_fn, PF_EffectWorld* dst, const Rows& rows) {
  if (!in_data) return PF_Err_BAD_CALLBACK_PARAM;
  HostState& state = *StateOf(in_data->effect_ref);
  PF_Err err = state.faults.OnCall(call);
  Depth dst_depth{}, src_depth{};
  constexpr Depth kDepth = PixelTraits<Pixel>::kDepth;
  if (!err && (!have_fn || !WorldDepth(dst, dst_depth) || dst_depth != kDepth)) {
    err = PF_Err_BAD_CALLBACK_PARAM;
  }
  if (!err && src && (!WorldDepth(src, src_depth) || src_depth != kDepth)) {
    err = PF_Err_BAD_CALLBACK_PARAM;
  }
  const std::string_view name = HostCallName(call);
  if (!err &&
      (!state.WorldAllowed(dst, true, name) || (src && !state.WorldAllowed(src, false, name)))) {
    err = PF_Err_BAD_CALLBACK_PARAM;
  }
  state.trace.Record(event.Done(err));
  if (err) return err;

  PF_Rect r = area ? *area : PF_Rect{0, 0, dst->width, dst->height};
  r.left = std::max<A_long>(r.left, 0);
  r.top = std::max<A_long>(r.top, 0);
  r.right = std::min(r.right, dst->width);
  r.bottom = std::min(r.bottom, dst->height);
  if (src) {
    r.right = std::min(r.right, src->width);
    r.bottom = std::min(r.bottom, src->height);
    SettleClear(state, src);
  }
  // A clear the destination owes is settled now but for the area, which the iteration
  // writes; where an error stops it, the pixels left unwritten are cleared afterwards.
  WorldInfo* owed = InfoOf(dst)->clear_owed ? InfoOf(dst) : nullptr;
  if (owed) {
    owed->clear_owed = false;
    ClearOutside(state, *dst, sizeof(Pixel), r);
  }
  if (r.left >= r.right || r.top >= r.bottom) return PF_Err_NONE;

  const long long height = r.bottom - r.top;
  const long long width = r.right - r.left;
  const long long band_rows = BandRows(height, width, state.workers->thread_count());
  const size_t bands = static_cast<size_t>((height + band_rows - 1) / band_rows);
  // Per band, where its pixels stopped being written, when an owed clear needs to know:
  // the row and column of the first pixel not written, the band's end when it finished.
  struct Stop {
    A_long y, x;
  };
  std::vector<Stop> stops(owed ? bands : 0);

  std::atomic<PF_Err> first_error{PF_Err_NONE};
  const auto record = [&](PF_Err e) {
    PF_Err expected = PF_Err_NONE;
    first_error.compare_exchange_strong(expected, e);
  };
  state.RunBands(bands, [&](size_t band) {
    const A_long x0 = r.left, x1 = r.right;
    const A_long y0 = r.top + static_cast<A_long>(band * band_rows);
    const A_long y1 = static_cast<A_long>(std::min<long long>(y0 + band_rows, r.bottom));
    Stop* stop = stops.empty() ? nullptr : &stops[band];
    if (stop) *stop = {y0, x0};
    if (first_error.load(std::memory_order_relaxed)) return;
    if (state.abort_requested.load(std::memory_order_relaxed)) {
      record(PF_Interrupt_CANCEL);
      return;
    }
    for (A_long y = y0; y < y1; ++y) {
      A_long x = x1;
      if (const PF_Err e = rows(y, x0, x1, src ? PixelRow<Pixel>(*src, y) : nullptr,
                                PixelRow<Pixel>(*dst, y), x)) {
        if (stop) *stop = {y, x};
        record(e);
        return;
      }
    }
    if (stop) *stop = {y1, x0};
  });
  if (owed && first_error.load()) {
    for (size_t band = 0; band < bands; ++band) {
      const A_long y1 = static_cast<A_long>(
          std::min<long long>(r.top + static_cast<long long>(band + 1) * band_rows, r.bottom));
      const Stop s = stops[band];
      for (A_long y = s.y; y < y1; ++y) ClearSpan(*dst, sizeof(Pixel), y, y == s.y ? s.x : r.left, r.right);
    }
  }
  MarkWorldChanged(dst);
  return first_error.load();
}

// The host's iterate: the pixel function once a pixel.
template <class Pixel>
PF_Err Iterate(HostCall call, PF_InData* in_data, A_long progress_base, A_long progress_final,
               PF_EffectWorld* src, const PF_Rect* area, void* refcon,
               PF_Err (*pix_fn)(void*, A_long, A_long, Pixel*, Pixel*), PF_EffectWorld* dst) {
  EventBuilder event(call);
  event.Rect("area", area)
      .Int("progress_base", progress_base)
      .Int("progress_final", progress_final)
      .Int("src", src != nullptr);
  const auto pixels = [pix_fn, refcon](A_long y, A_long x0, A_long x1, Pixel* in, Pixel* out,
                                       A_long& stop) {
    // Locals, not the captures: the pixel function is opaque, so the compiler would
    // otherwise reload every captured value after each call.
    const auto fn = pix_fn;
    void* const ref = refcon;
    PF_Err e = PF_Err_NONE;
    A_long x = x0;
    if (in) {
      for (; x < x1 && !e; ++x) e = fn(ref, x, y, in + x, out + x);
    } else {
      for (; x < x1 && !e; ++x) e = fn(ref, x, y, nullptr, out + x);
    }
    stop = x - 1;  // the failing pixel counts as not written
    return e;
  };
  return IterateArea<Pixel>(call, std::move(event), in_data, src, area, pix_fn != nullptr, dst,
                            pixels);
}

// The run suite's iterate_rows: the row function once a row. A row that fails counts as
// not written at all.
template <class Pixel>
PF_Err IterateRows(PF_InData* in_data, const PF_Rect* area, void* refcon,
                   PF_Err (*row_fn)(void*, A_long, A_long, A_long, Pixel*), PF_EffectWorld* dst) {
  EventBuilder event(HostCall::kIterateRows);
  event.Rect("area", area).Int("depth", DepthBits(PixelTraits<Pixel>::kDepth));
  const auto rows = [row_fn, refcon](A_long y, A_long x0, A_long x1, Pixel*, Pixel* out,
                                     A_long& stop) {
    stop = x0;
    return row_fn(refcon, x0, y, x1 - x0, out + x0);
  };
  return IterateArea<Pixel>(HostCall::kIterateRows, std::move(event), in_data, nullptr, area,
                            row_fn != nullptr, dst, rows);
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

PF_Err HostIterateRows8(PF_InData* in_data, const PF_Rect* area, void* refcon,
                        HostsimRow8Func row_fn, PF_EffectWorld* dst) {
  return IterateRows<PF_Pixel8>(in_data, area, refcon, row_fn, dst);
}

PF_Err HostIterateRows16(PF_InData* in_data, const PF_Rect* area, void* refcon,
                         HostsimRow16Func row_fn, PF_EffectWorld* dst) {
  return IterateRows<PF_Pixel16>(in_data, area, refcon, row_fn, dst);
}

PF_Err HostIterateRowsFloat(PF_InData* in_data, const PF_Rect* area, void* refcon,
                            HostsimRowFloatFunc row_fn, PF_EffectWorld* dst) {
  return IterateRows<PF_PixelFloat>(in_data, area, refcon, row_fn, dst);
}

void ClearWorld(HostState& state, const PF_EffectWorld& world) {
  if (world.width <= 0 || world.height <= 0) return;
  ClearRows(state, world, 0, world.height);
}

void OweClear(const PF_EffectWorld& world) {
  if (WorldInfo* info = InfoOf(&world)) info->clear_owed = true;
}

void SettleClear(HostState& state, const PF_EffectWorld* world) {
  WorldInfo* info = InfoOf(world);
  if (!info || !info->clear_owed) return;
  info->clear_owed = false;
  ClearWorld(state, *world);
}

}  // namespace hostsim

// The sampling suites, and the run suite's samplers: nearest, bilinear and area sampling
// of a world at a 16.16 position, (0, 0) being the centre of the top-left pixel. Colour is weighted
// by alpha and pixels outside the world are transparent. Both calls follow the host's quality: low
// quality returns the nearest pixel.
#include <algorithm>
#include <cmath>

#include "hostsim/area_lanes_avx2.h"
#include "hostsim/area_sums.h"
#include "hostsim/host_state.h"
#include "hostsim/pixel_traits.h"
#include "hostsim/sampling_avx2.h"

namespace hostsim {

namespace {

constexpr double kInvFixed = 1.0 / 65536.0;

A_long FloorFixed(PF_Fixed v) { return static_cast<A_long>(static_cast<int64_t>(v) >> 16); }

template <class Pixel>
const Pixel* PixelRow(const PF_EffectWorld& w, A_long y) {
  return reinterpret_cast<const Pixel*>(static_cast<const unsigned char*>(w.data) +
                                        static_cast<ptrdiff_t>(y) * w.rowbytes);
}

// Negative coordinates become large unsigned ones: two comparisons, not four.
template <class Pixel>
bool Inside(const PF_EffectWorld& w, A_long x, A_long y) {
  return static_cast<uint32_t>(x) < static_cast<uint32_t>(w.width) &&
         static_cast<uint32_t>(y) < static_cast<uint32_t>(w.height);
}

// sums: unit alpha times coverage, and colour weighted by it; coverage: the area the
// sums are averaged over, in pixels. Alpha is held to [0, 1] at every depth, as the
// integer channels hold it: an area made from the truncated product of the radii is up
// to 4 / 65536 of a pixel short of the box, which takes full alpha above full, and
// rounding in the sums can take none below none. NaN stays NaN.
template <class Pixel>
[[gnu::always_inline]] inline void Resolve(const BoxSums& sums, double coverage, Pixel* dst) {
  constexpr double max = PixelTraits<Pixel>::kMax;
  const double s0 = _mm_cvtsd_f64(sums.lo);
  // Both quotients in one division: s0 / coverage and 1 / s0.
  const __m128d q = _mm_div_pd(_mm_setr_pd(s0, 1.0), _mm_setr_pd(coverage, s0));
  double alpha = coverage > 0 ? _mm_cvtsd_f64(q) : 0.0;
  if (alpha > 1.0) alpha = 1.0;
  if (alpha < 0.0) alpha = 0.0;
  dst->alpha = ToChannel<Pixel>(alpha * max);
  if (std::fabs(s0) > 1e-12) {
    const __m128d inv = _mm_unpackhi_pd(q, q);
    const __m128d lo = _mm_mul_pd(sums.lo, inv), hi = _mm_mul_pd(sums.hi, inv);
    dst->red = ToChannel<Pixel>(_mm_cvtsd_f64(_mm_unpackhi_pd(lo, lo)));
    dst->green = ToChannel<Pixel>(_mm_cvtsd_f64(hi));
    dst->blue = ToChannel<Pixel>(_mm_cvtsd_f64(_mm_unpackhi_pd(hi, hi)));
  } else {
    dst->red = dst->green = dst->blue = ToChannel<Pixel>(0.0);
  }
}

// Rounded half up: the pixel whose centre is nearest, the lower one's at a tie going up.
// A call of its own (not a run's) asks for the pixel some rows below too: where the
// samples of the rows that follow will be (see PrefetchBelow).
template <class Pixel, bool kPrefetch = false>
void Nearest(const PF_EffectWorld& w, PF_Fixed x, PF_Fixed y, Pixel* dst) {
  const A_long ix = static_cast<A_long>((static_cast<int64_t>(x) + 0x8000) >> 16);
  const A_long iy = static_cast<A_long>((static_cast<int64_t>(y) + 0x8000) >> 16);
  if (Inside<Pixel>(w, ix, iy)) {
    if constexpr (kPrefetch) {
      if (iy + kPrefetchRows < w.height)
        __builtin_prefetch(PixelRow<Pixel>(w, static_cast<A_long>(iy + kPrefetchRows)) + ix);
    }
    *dst = PixelRow<Pixel>(w, iy)[ix];
  } else {
    *dst = Pixel{};
  }
}

template <class Pixel>
void Bilinear(const PF_EffectWorld& w, PF_Fixed x, PF_Fixed y, Pixel* dst) {
  const A_long x0 = FloorFixed(x);
  const A_long y0 = FloorFixed(y);
  const double fx = (x & 0xFFFF) * kInvFixed;
  const double fy = (y & 0xFFFF) * kInvFixed;
  if (fx == 0.0 && fy == 0.0) {  // on a pixel centre: that pixel, exactly
    *dst = Inside<Pixel>(w, x0, y0) ? PixelRow<Pixel>(w, y0)[x0] : Pixel{};
    return;
  }
  const double weights[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
  BoxSums sums = NoSums();
  for (int k = 0; k < 4; ++k) {
    const A_long px = x0 + (k & 1);
    const A_long py = y0 + (k >> 1);
    if (!Inside<Pixel>(w, px, py) || weights[k] == 0.0) continue;
    sums = sums + Scaled(Premultiplied(PixelRow<Pixel>(w, py)[px]), weights[k]);
  }
  Resolve(sums, 1.0, dst);
}

// The average of the box of half-extents x_radius and y_radius over `area`, all 16.16;
// outside the world is transparent. See also avx2::AreaAverage, the same bits.
template <class Pixel>
void AreaAverage(const PF_EffectWorld& w, PF_Fixed x, PF_Fixed y, PF_Fixed x_radius,
                 PF_Fixed y_radius, PF_Fixed area, Pixel* dst) {
  if (w.width <= 0 || w.height <= 0) {
    *dst = Pixel{};
    return;
  }
  const SampleBox b = BoxOf(w, x, y, x_radius, y_radius);
  BoxSums sums = NoSums();
  if (b.kind == SampleBox::kSmall) {
    sums = SumPixels<Pixel>(w, b.x0, b.x1, b.y0, b.y1, b.i0, b.i1, b.j0, b.j1);
  } else if (b.kind == SampleBox::kLarge) {
    sums = SumLargeBox<Pixel>(w, *InfoOf(&w), b.x0, b.x1, b.y0, b.y1);
  }
  Resolve(sums, area * kInvFixed, dst);
}

// The AVX2 samplers where the processor has them, unless the host is told otherwise.
inline bool UseAvx2(const HostState& state) { return state.avx2_sampling; }

template <class Pixel>
void AreaAverageOf(bool avx2, const PF_EffectWorld& w, PF_Fixed x, PF_Fixed y, PF_Fixed x_radius,
                   PF_Fixed y_radius, PF_Fixed area, Pixel* dst) {
#ifdef HOSTSIM_HAVE_AVX2_SAMPLING
  if (avx2) return avx2::AreaSample(w, x, y, x_radius, y_radius, area, dst);
#endif
  static_cast<void>(avx2);
  AreaAverage(w, x, y, x_radius, y_radius, area, dst);
}

template <class Pixel>
void NearestRun(bool avx2, const PF_EffectWorld& w, A_long count, const PF_Fixed* x,
                const PF_Fixed* y, Pixel* dst) {
  const auto one = [&w](PF_Fixed px, PF_Fixed py, Pixel* out) { Nearest(w, px, py, out); };
#ifdef HOSTSIM_HAVE_AVX2_SAMPLING
  if (avx2) return avx2::NearestRun(w, count, x, y, dst, one);
#endif
  static_cast<void>(avx2);
  for (A_long i = 0; i < count; ++i) {
    if (i % 4 == 0) PrefetchBelow<Pixel>(w, x[i], y[i]);
    one(x[i], y[i], dst + i);
  }
}

// The block's world must be one the host lent the effect for the command. A stray one is
// noted here and reported when the command returns, so that the per-pixel call's common
// path stays a leaf.
template <class Pixel>
[[gnu::always_inline]] inline PF_Err CheckBlock(HostState& state, const PF_SampPB* pb, Pixel* dst) {
  Depth depth{};
  if (!pb || !dst || !WorldDepth(pb->src, depth) || depth != PixelTraits<Pixel>::kDepth) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  if (__builtin_expect(!state.WorldLent(pb->src), 0)) {
    state.sampled_foreign_world.store(true, std::memory_order_relaxed);
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  return PF_Err_NONE;
}

void Record(HostState& state, const SampleRecord& r) {
  std::lock_guard<std::mutex> lock(state.sample_mutex);
  state.sample_records.push_back(r);
}

void Record(HostState& state, HostCall call, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb,
            const void* dst) {
  Record(state, {call, x, y, pb ? pb->x_radius : 0, pb ? pb->y_radius : 0, pb ? pb->area : 0, dst});
}

// Inlined into the per-pixel call, which is all there is on its common path.
template <class Pixel>
[[gnu::always_inline]] inline PF_Err SubpixelWork(HostState& state, PF_Fixed x, PF_Fixed y,
                                                  const PF_SampPB* pb, Pixel* dst) {
  if (PF_Err err = CheckBlock(state, pb, dst)) return err;
  if (state.in_data.quality == PF_Quality_HI) {
    Bilinear(*pb->src, x, y, dst);
  } else {
    Nearest<Pixel, true>(*pb->src, x, y, dst);
  }
  return PF_Err_NONE;
}

// Inlined into the per-pixel call, which is all there is on its common path.
template <class Pixel>
[[gnu::always_inline]] inline PF_Err AreaWork(HostState& state, PF_Fixed x, PF_Fixed y,
                                              const PF_SampPB* pb, Pixel* dst) {
  if (PF_Err err = CheckBlock(state, pb, dst)) return err;
  if (pb->area <= 0) return PF_Err_BAD_CALLBACK_PARAM;
  if (state.in_data.quality == PF_Quality_HI) {
    AreaAverageOf(UseAvx2(state), *pb->src, x, y, pb->x_radius, pb->y_radius, pb->area, dst);
  } else {
    Nearest<Pixel, true>(*pb->src, x, y, dst);
  }
  return PF_Err_NONE;
}

// Inlined into the per-pixel call, which is all there is on its common path.
template <class Pixel>
[[gnu::always_inline]] inline PF_Err NearestWork(HostState& state, PF_Fixed x, PF_Fixed y,
                                                 const PF_SampPB* pb, Pixel* dst) {
  if (PF_Err err = CheckBlock(state, pb, dst)) return err;
  Nearest(*pb->src, x, y, dst);
  return PF_Err_NONE;
}

template <class Pixel>
using SampleWork = PF_Err (*)(HostState&, PF_Fixed, PF_Fixed, const PF_SampPB*, Pixel*);

// The host's bookkeeping of a sampling call: the count or fault plan, the record for
// tests, then the work. Out of line, so that the common path stays a leaf.
template <class Pixel, HostCall kCall, SampleWork<Pixel> kWork>
[[gnu::noinline]] PF_Err CountedSample(HostState& state, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb, Pixel* dst) {
  if (PF_Err err = state.faults.OnHotCall(kCall)) return err;
  if (state.record_samples.load(std::memory_order_relaxed)) Record(state, kCall, x, y, pb, dst);
  return kWork(state, x, y, pb, dst);
}

// Called once per pixel: when nothing is counted, armed or recorded, the work is all
// there is, with no call that would need a stack frame.
template <class Pixel, HostCall kCall, SampleWork<Pixel> kWork>
PF_Err Sample(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb, Pixel* dst) {
  HostState& state = *StateOf(effect_ref);
  if (!state.faults.MarkHotCall(kCall) || state.record_samples.load(std::memory_order_relaxed)) {
    return CountedSample<Pixel, kCall, kWork>(state, x, y, pb, dst);
  }
  return kWork(state, x, y, pb, dst);
}

template <class Pixel>
constexpr auto kNnSample = Sample<Pixel, HostCall::kNnSample, NearestWork<Pixel>>;
template <class Pixel>
constexpr auto kSubpixelSample =
    Sample<Pixel, HostCall::kSubpixelSample, SubpixelWork<Pixel>>;
template <class Pixel>
constexpr auto kAreaSample = Sample<Pixel, HostCall::kAreaSample, AreaWork<Pixel>>;

// The run suite's samplers: each sample of a run as the per-pixel call would make it.
// The count or fault plan and the records are kept a run at a time.

template <class Pixel>
PF_Err CheckRun(HostState& state, const PF_SampPB* pb, A_long count, const PF_Fixed* x,
                const PF_Fixed* y, Pixel* dst) {
  if (count < 0 || (count > 0 && (!x || !y))) return PF_Err_BAD_CALLBACK_PARAM;
  return CheckBlock(state, pb, dst);
}

template <class Pixel>
PF_Err SubpixelRun(PF_ProgPtr effect_ref, A_long count, const PF_Fixed* x, const PF_Fixed* y,
                   const PF_SampPB* pb, Pixel* dst) {
  HostState& state = *StateOf(effect_ref);
  constexpr HostCall kCall = HostCall::kSubpixelSampleRun;
  if (!state.faults.MarkHotCall(kCall) || state.record_samples.load(std::memory_order_relaxed)) {
    if (PF_Err err = state.faults.OnHotCall(kCall)) return err;
    if (state.record_samples.load(std::memory_order_relaxed) &&
        !CheckRun(state, pb, count, x, y, dst)) {
      for (A_long i = 0; i < count; ++i) Record(state, kCall, x[i], y[i], pb, dst + i);
    }
  }
  if (PF_Err err = CheckRun(state, pb, count, x, y, dst)) return err;
  const PF_EffectWorld& w = *pb->src;
  if (state.in_data.quality == PF_Quality_HI) {
    for (A_long i = 0; i < count; ++i) Bilinear(w, x[i], y[i], dst + i);
  } else {
    NearestRun(UseAvx2(state), w, count, x, y, dst);
  }
  return PF_Err_NONE;
}

template <class Pixel>
PF_Err AreaRun(PF_ProgPtr effect_ref, A_long count, const PF_Fixed* x, const PF_Fixed* y,
               const PF_Fixed* x_radius, const PF_Fixed* y_radius, const PF_Fixed* area,
               const PF_SampPB* pb, Pixel* dst) {
  HostState& state = *StateOf(effect_ref);
  constexpr HostCall kCall = HostCall::kAreaSampleRun;
  PF_Err err = CheckRun(state, pb, count, x, y, dst);
  if (!err && count > 0 && (!x_radius || !y_radius || !area)) err = PF_Err_BAD_CALLBACK_PARAM;
  if (!state.faults.MarkHotCall(kCall) || state.record_samples.load(std::memory_order_relaxed)) {
    if (PF_Err planned = state.faults.OnHotCall(kCall)) return planned;
    if (state.record_samples.load(std::memory_order_relaxed) && !err) {
      for (A_long i = 0; i < count; ++i) {
        Record(state, {kCall, x[i], y[i], x_radius[i], y_radius[i], area[i], dst + i});
      }
    }
  }
  if (err) return err;
  const PF_EffectWorld& w = *pb->src;
  const bool high = state.in_data.quality == PF_Quality_HI;
#ifdef HOSTSIM_HAVE_AVX2_SAMPLING
  if (high && UseAvx2(state)) {
    return avx2::AreaRun(w, count, x, y, x_radius, y_radius, area, dst) ? PF_Err_NONE
                                                                        : PF_Err_BAD_CALLBACK_PARAM;
  }
#endif
  for (A_long i = 0; i < count; ++i) {
    if (area[i] <= 0) return PF_Err_BAD_CALLBACK_PARAM;
    if (high) {
      AreaAverage(w, x[i], y[i], x_radius[i], y_radius[i], area[i], dst + i);
    } else {
      Nearest(w, x[i], y[i], dst + i);
    }
  }
  return PF_Err_NONE;
}

const HostsimRunSuite1 kRunSuite = {
    HostIterateRows8,       HostIterateRows16,       HostIterateRowsFloat,
    SubpixelRun<PF_Pixel8>, SubpixelRun<PF_Pixel16>, SubpixelRun<PF_PixelFloat>,
    AreaRun<PF_Pixel8>,     AreaRun<PF_Pixel16>,     AreaRun<PF_PixelFloat>};

const PF_Sampling8Suite1 kSampling8 = {kNnSample<PF_Pixel8>, kSubpixelSample<PF_Pixel8>,
                                        kAreaSample<PF_Pixel8>};
const PF_Sampling16Suite1 kSampling16 = {kNnSample<PF_Pixel16>, kSubpixelSample<PF_Pixel16>,
                                         kAreaSample<PF_Pixel16>};
const PF_SamplingFloatSuite1 kSamplingFloat = {
    kNnSample<PF_PixelFloat>, kSubpixelSample<PF_PixelFloat>, kAreaSample<PF_PixelFloat>};

}  // namespace

const PF_Sampling8Suite1* Sampling8Suite() { return &kSampling8; }
const PF_Sampling16Suite1* Sampling16Suite() { return &kSampling16; }
const PF_SamplingFloatSuite1* SamplingFloatSuite() { return &kSamplingFloat; }
const HostsimRunSuite1* RunSuite() { return &kRunSuite; }

bool SamplingAvx2Available() {
#ifdef HOSTSIM_HAVE_AVX2_SAMPLING
  return avx2::Available();
#else
  return false;
#endif
}

}  // namespace hostsim

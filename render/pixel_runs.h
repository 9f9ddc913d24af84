// Runs: the per-pixel arithmetic of consecutive pixels of a row, done together and kept
// for the calls that follow. The host calls the pixel function once per pixel, on
// several threads and in no promised order, so each thread keeps its own run: a call
// finds its pixel there, or computes the run that starts at it. Rows taken left to
// right, as hosts do, compute kRunPixels at a time; any other order still finds every
// pixel computed for its own position, a few at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

#include "render/pixel_context.h"
#include "render/pixel_math.h"
#include "render/pixel_runs_avx2.h"

// A run that does not continue the last one: a pixel out of the usual order, or the
// first of a row.
constexpr uint32_t kShortRunPixels = 4;

namespace scalar_runs {

// Pixel x0 + i as a double; past the largest 32-bit x there is no pixel, only lanes of
// a run that are never read.
inline double Column(A_long x0, uint32_t i) { return static_cast<double>(int64_t{x0} + i); }

inline void DraftRun(const PixelGeometry& g, A_long x0, A_long y, uint32_t n, ::DraftRun& run) {
  const double py = y * g.inv_sy;
  for (uint32_t i = 0; i < n; ++i) {
    const PixelPlace p = PlaceOf<false>(g, Column(x0, i) * g.inv_sx, py);
    run.xs[i] = p.x;
    run.ys[i] = p.y;
  }
}

inline void BestRun(const PixelGeometry& g, A_long x0, A_long y, uint32_t n, ::BestRun& run) {
  const double py = y * g.inv_sy;
  for (uint32_t i = 0; i < n; ++i) {
    const PixelPlace p = PlaceOf<true>(g, Column(x0, i) * g.inv_sx, py);
    run.xs[i] = p.x;
    run.ys[i] = p.y;
    run.x_radius[i] = p.x_radius;
    run.y_radius[i] = p.y_radius;
    run.area[i] = BoxArea(p.x_radius, p.y_radius);
  }
}

template <class Pixel>
void BumpRun(const PixelGeometry& g, A_long x0, A_long y, uint32_t n, ::BumpRun<Pixel>& run) {
  const double py = y * g.inv_sy;
  for (uint32_t i = 0; i < n; ++i) {
    run.grey[i] = BumpGrey<Pixel>(BumpLevel(g, Column(x0, i) * g.inv_sx, py));
  }
}

}  // namespace scalar_runs

// The kernels one processor runs: AVX2 ones or the scalar ones.
template <class Pixel>
struct RunKernels {
  RunKernel<DraftRun> draft;
  RunKernel<BestRun> best;
  RunKernel<BumpRun<Pixel>> bump;
};

template <class Pixel>
RunKernels<Pixel> ScalarRunKernels() {
  return {scalar_runs::DraftRun, scalar_runs::BestRun, scalar_runs::BumpRun<Pixel>};
}

// The AVX2 kernels, or null ones where the module was built without them.
template <class Pixel>
RunKernels<Pixel> Avx2RunKernels() {
#ifdef UNDULOR_HAVE_AVX2_RUNS
  RunKernel<BumpRun<Pixel>> bump = nullptr;
  if constexpr (std::is_same_v<Pixel, PF_Pixel8>) bump = avx2_runs::BumpRun8;
  if constexpr (std::is_same_v<Pixel, PF_Pixel16>) bump = avx2_runs::BumpRun16;
  if constexpr (std::is_same_v<Pixel, PF_PixelFloat>) bump = avx2_runs::BumpRunFloat;
  return {avx2_runs::DraftRun, avx2_runs::BestRun, bump};
#else
  return {nullptr, nullptr, nullptr};
#endif
}

inline bool HaveAvx2Runs() {
#ifdef UNDULOR_HAVE_AVX2_RUNS
  static const bool available = avx2_runs::Available();
  return available;
#else
  return false;
#endif
}

// A number no other frame of the module had, at any depth: runs are kept across frames
// and told apart by it. Numbers start at 1, as a thread's run never filled holds 0.
inline uint64_t NextFrameNumber() {
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Gives the frame its number and its kernels: the AVX2 ones where the processor runs
// them, unless `kernels` names others.
template <class Pixel>
void PrepareRuns(PixelContext<Pixel>& pc, const RunKernels<Pixel>* kernels = nullptr) {
  pc.frame = NextFrameNumber();
  const RunKernels<Pixel> k =
      kernels ? *kernels : HaveAvx2Runs() ? Avx2RunKernels<Pixel>() : ScalarRunKernels<Pixel>();
  pc.draft_run = k.draft;
  pc.best_run = k.best;
  pc.bump_run = k.bump;
}

// A thread's run of one kind. Trivial, so that a thread's first use costs nothing to
// set up: zero is an empty run of no frame.
template <class Run>
struct RowCache {
  uint64_t frame;
  A_long y, x0;
  uint32_t n;
  Run run;
};

template <class Run>
inline thread_local RowCache<Run> t_row_cache;

template <class Pixel, class Run>
RunKernel<Run> KernelFor(const PixelContext<Pixel>& pc) {
  if constexpr (std::is_same_v<Run, DraftRun>) {
    return pc.draft_run;
  } else if constexpr (std::is_same_v<Run, BestRun>) {
    return pc.best_run;
  } else {
    return pc.bump_run;
  }
}

// Computes the run that starts at (x, y), long when it continues the last one along the
// row. Returns the pixel's index in it: 0.
template <class Pixel, class Run>
inline uint32_t FillRun(RowCache<Run>& c, const PixelContext<Pixel>& pc, A_long x,
                                   A_long y) {
  const bool same_row = c.frame == pc.frame && c.y == y;
  const bool next = same_row && static_cast<uint32_t>(x) == static_cast<uint32_t>(c.x0) + c.n;
  const uint32_t n = next ? kRunPixels : kShortRunPixels;
  KernelFor<Pixel, Run>(pc)(pc, x, y, n, c.run);
  if constexpr (std::is_same_v<Run, BestRun>) {
    if (c.frame != pc.frame) c.run.block = pc.samp;
  }
  c.frame = pc.frame;
  c.y = y;
  c.x0 = x;
  c.n = n;
  return 0;
}


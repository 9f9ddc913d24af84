// The sampling suites: nearest, bilinear and area sampling of a world at a 16.16
// position, (0, 0) being the centre of the top-left pixel. Colour is weighted by alpha
// and pixels outside the world are transparent. Both calls follow the host's quality:
// low quality returns the nearest pixel.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "hostsim/host_state.h"
#include "hostsim/pixel_traits.h"
#include "hostsim/thread_pool.h"

namespace hostsim {

// Summed-area table of a world's alpha and alpha-weighted colour, (w + 1) x (h + 1)
// corners of four doubles: F(i, j) sums the pixels left of column i and above row j.
// Alpha is stored in unit scale, colour in the channel's own scale times unit alpha, so
// the sums stay exact enough at 8192 x 8192.
struct AreaTable {
  static constexpr uint64_t kBuilding = std::numeric_limits<uint64_t>::max();
  // The world's generation the corners were summed from; kBuilding while they are
  // being summed. Samplers read it without the world's lock.
  std::atomic<uint64_t> generation{kBuilding};
  A_long w = 0, h = 0;
  // Left uninitialised when allocated: the build writes every corner, and its threads
  // are the first to touch the pages.
  std::unique_ptr<double[]> f;

  const double* Corner(A_long i, A_long j) const {
    return &f[(static_cast<size_t>(j) * static_cast<size_t>(w + 1) + static_cast<size_t>(i)) * 4];
  }
};

namespace {

constexpr double kInvFixed = 1.0 / 65536.0;

A_long FloorFixed(PF_Fixed v) { return static_cast<A_long>(static_cast<int64_t>(v) >> 16); }

template <class Pixel>
const Pixel* PixelRow(const PF_EffectWorld& w, A_long y) {
  return reinterpret_cast<const Pixel*>(static_cast<const unsigned char*>(w.data) +
                                        static_cast<ptrdiff_t>(y) * w.rowbytes);
}

template <class Pixel>
bool Inside(const PF_EffectWorld& w, A_long x, A_long y) {
  return x >= 0 && y >= 0 && x < w.width && y < w.height;
}

// Alpha in unit scale and colour in the channel's scale, weighted by it.
template <class Pixel>
void Premultiplied(const Pixel& p, double out[4]) {
  constexpr double inv_max = 1.0 / PixelTraits<Pixel>::kMax;
  const double a = p.alpha * inv_max;
  out[0] = a;
  out[1] = a * p.red;
  out[2] = a * p.green;
  out[3] = a * p.blue;
}

// sums: unit alpha times coverage, and colour weighted by it; coverage: the area the
// sums are averaged over, in pixels.
template <class Pixel>
[[gnu::always_inline]] inline void Resolve(const double sums[4], double coverage, Pixel* dst) {
  constexpr double max = PixelTraits<Pixel>::kMax;
  const double alpha = coverage > 0 ? sums[0] / coverage : 0.0;
  dst->alpha = ToChannel<Pixel>(alpha * max);
  if (std::fabs(sums[0]) > 1e-12) {
    const double inv = 1.0 / sums[0];
    dst->red = ToChannel<Pixel>(sums[1] * inv);
    dst->green = ToChannel<Pixel>(sums[2] * inv);
    dst->blue = ToChannel<Pixel>(sums[3] * inv);
  } else {
    dst->red = dst->green = dst->blue = ToChannel<Pixel>(0.0);
  }
}

template <class Pixel>
void Nearest(const PF_EffectWorld& w, PF_Fixed x, PF_Fixed y, Pixel* dst) {
  const A_long ix = FloorFixed(x) + ((x & 0xFFFF) >= 0x8000 ? 1 : 0);
  const A_long iy = FloorFixed(y) + ((y & 0xFFFF) >= 0x8000 ? 1 : 0);
  if (Inside<Pixel>(w, ix, iy)) {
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
  double sums[4] = {0, 0, 0, 0};
  for (int k = 0; k < 4; ++k) {
    const A_long px = x0 + (k & 1);
    const A_long py = y0 + (k >> 1);
    if (!Inside<Pixel>(w, px, py) || weights[k] == 0.0) continue;
    double v[4];
    Premultiplied(PixelRow<Pixel>(w, py)[px], v);
    for (int c = 0; c < 4; ++c) sums[c] += weights[k] * v[c];
  }
  Resolve(sums, 1.0, dst);
}

// Columns of a block of the table that one thread sums down the rows; fewer make the
// running sums handed from block to block cost more than the block.
constexpr A_long kMinBlockColumns = 64;
// Blocks, and bands of rows, per thread: more than one, so that a thread slowed by
// another process leaves its share to the others.
constexpr unsigned kTasksPerThread = 2;
constexpr A_long kRowsPerTask = 16;

// Sums the world into the table in two phases on `threads` threads. First, along every
// row, the running sums at the right edge of each block of columns; then each block
// down the rows, its row starting from the running sums of the blocks to its left and
// adding the row above. Every corner is summed in the same order as by one thread going
// along each row and then down each column, so the table is the same at any thread
// count, and it is written once.
template <class Pixel>
void BuildAreaTable(const PF_EffectWorld& w, AreaTable& t, unsigned threads) {
  const size_t stride = static_cast<size_t>(w.width + 1) * 4;
  const size_t h = static_cast<size_t>(w.height);
  double* f = t.f.get();
  std::fill(f, f + stride, 0.0);

  threads = std::max(threads, 1u);
  const unsigned blocks = static_cast<unsigned>(std::clamp<A_long>(
      w.width / kMinBlockColumns, 1, static_cast<A_long>(threads * kTasksPerThread)));
  const auto edge = [&](unsigned k) { return static_cast<A_long>(int64_t(w.width) * k / blocks); };
  // carry[(k * h + j) * 4 + c]: row j's running sums over the columns left of block k + 1.
  std::vector<double> carry(static_cast<size_t>(blocks - 1) * h * 4);

  const auto sum_edges = [&](A_long j0, A_long j1) {
    for (A_long j = j0; j < j1; ++j) {
      const Pixel* row = PixelRow<Pixel>(w, j);
      double run[4] = {0, 0, 0, 0};
      for (unsigned k = 0; k + 1 < blocks; ++k) {
        for (A_long i = edge(k); i < edge(k + 1); ++i) {
          double v[4];
          Premultiplied(row[i], v);
          for (int c = 0; c < 4; ++c) run[c] += v[c];
        }
        double* out = &carry[(k * h + static_cast<size_t>(j)) * 4];
        for (int c = 0; c < 4; ++c) out[c] = run[c];
      }
    }
  };
  const auto sum_block = [&](unsigned k) {
    for (size_t j = 0; j < h; ++j) {
      double run[4] = {0, 0, 0, 0};
      if (k > 0) {
        const double* in = &carry[((k - 1) * h + j) * 4];
        for (int c = 0; c < 4; ++c) run[c] = in[c];
      }
      const Pixel* row = PixelRow<Pixel>(w, static_cast<A_long>(j));
      double* out = f + (j + 1) * stride;
      const double* above = out - stride;
      if (k == 0) {
        for (int c = 0; c < 4; ++c) out[c] = 0.0;
      }
      for (A_long i = edge(k); i < edge(k + 1); ++i) {
        double v[4];
        Premultiplied(row[i], v);
        const size_t at = static_cast<size_t>(i + 1) * 4;
        for (int c = 0; c < 4; ++c) {
          run[c] += v[c];
          out[at + c] = run[c] + above[at + c];
        }
      }
    }
  };

  // Tasks are taken in turn by whichever thread is free; the second phase starts when
  // every thread has finished the first.
  const size_t bands = blocks > 1 ? (h + kRowsPerTask - 1) / kRowsPerTask : 0;
  std::atomic<size_t> next_band{0}, next_block{0};
  std::atomic<unsigned> arrived{0};
  const unsigned workers = std::min(threads, std::max<unsigned>(blocks, 1));
  const auto work = [&] {
    for (size_t b = next_band.fetch_add(1); b < bands; b = next_band.fetch_add(1)) {
      const A_long j0 = static_cast<A_long>(b * kRowsPerTask);
      sum_edges(j0, std::min<A_long>(j0 + kRowsPerTask, w.height));
    }
    arrived.fetch_add(1, std::memory_order_acq_rel);
    while (arrived.load(std::memory_order_acquire) < workers) std::this_thread::yield();
    for (size_t k = next_block.fetch_add(1); k < blocks; k = next_block.fetch_add(1)) {
      sum_block(static_cast<unsigned>(k));
    }
  };
  // Threads of their own: the table is built from inside an iteration, whose pool is busy.
  std::vector<std::thread> helpers;
  for (unsigned k = 1; k < workers; ++k) helpers.emplace_back(work);
  work();
  for (std::thread& helper : helpers) helper.join();
}

template <class Pixel>
const AreaTable& TableFor(HostState& state, const PF_EffectWorld& w) {
  WorldInfo& info = *InfoOf(&w);
  const uint64_t generation = info.generation.load(std::memory_order_acquire);
  const AreaTable* table = info.area_table.load(std::memory_order_acquire);
  if (table && table->generation.load(std::memory_order_acquire) == generation) return *table;
  std::lock_guard<std::mutex> lock(info.cache_mutex);
  table = info.area_table.load(std::memory_order_acquire);
  if (table && table->generation.load(std::memory_order_acquire) == generation) return *table;
  // A stale table of the world's size is summed again where it is: its memory is mapped
  // already. A world is not written while it is sampled, so nobody reads it meanwhile.
  std::shared_ptr<AreaTable>& t = info.area_table_owner;
  if (!t || t->w != w.width || t->h != w.height) {
    info.area_table.store(nullptr, std::memory_order_release);
    t.reset();  // the old table goes before the new one is made
    t = std::make_shared<AreaTable>();
    t->w = w.width;
    t->h = w.height;
    t->f.reset(new double[static_cast<size_t>(w.width + 1) * static_cast<size_t>(w.height + 1) * 4]);
  }
  t->generation.store(AreaTable::kBuilding, std::memory_order_relaxed);
  BuildAreaTable<Pixel>(w, *t, state.pool->thread_count());
  t->generation.store(generation, std::memory_order_release);
  info.area_table.store(t.get(), std::memory_order_release);
  return *t;
}

// The integral of the table's pixels over [0, X] x [0, Y], edges in pixel-edge space
// (pixel i covers [i, i + 1]): bilinear between the corners, exact for unit squares.
// Inlined, four times per area sample, so that its result stays in registers.
[[gnu::always_inline]] inline void Integral(const AreaTable& t, double X, double Y, double out[4]) {
  A_long i = static_cast<A_long>(X);
  A_long j = static_cast<A_long>(Y);
  if (i >= t.w) i = t.w - 1;
  if (j >= t.h) j = t.h - 1;
  const double u = X - i;
  const double v = Y - j;
  const double* p00 = t.Corner(i, j);
  const double* p10 = p00 + 4;
  const double* p01 = p00 + static_cast<size_t>(t.w + 1) * 4;
  const double* p11 = p01 + 4;
  const double w00 = (1 - u) * (1 - v), w10 = u * (1 - v), w01 = (1 - u) * v, w11 = u * v;
  for (int c = 0; c < 4; ++c) out[c] = p00[c] * w00 + p10[c] * w10 + p01[c] * w01 + p11[c] * w11;
}

template <class Pixel>
void AreaAverage(HostState& state, const PF_EffectWorld& w, PF_Fixed x, PF_Fixed y,
                 const PF_SampPB& pb, Pixel* dst) {
  if (w.width <= 0 || w.height <= 0) {
    *dst = Pixel{};
    return;
  }
  const AreaTable& t = TableFor<Pixel>(state, w);
  const double cx = x * kInvFixed + 0.5;
  const double cy = y * kInvFixed + 0.5;
  const double rx = std::fabs(pb.x_radius * kInvFixed);
  const double ry = std::fabs(pb.y_radius * kInvFixed);
  const double x0 = std::clamp(cx - rx, 0.0, double(w.width));
  const double x1 = std::clamp(cx + rx, 0.0, double(w.width));
  const double y0 = std::clamp(cy - ry, 0.0, double(w.height));
  const double y1 = std::clamp(cy + ry, 0.0, double(w.height));
  double sums[4] = {0, 0, 0, 0};
  if (x1 > x0 && y1 > y0) {
    double a[4], b[4], c[4], d[4];
    Integral(t, x1, y1, a);
    Integral(t, x0, y1, b);
    Integral(t, x1, y0, c);
    Integral(t, x0, y0, d);
    for (int k = 0; k < 4; ++k) sums[k] = a[k] - b[k] - c[k] + d[k];
  }
  Resolve(sums, pb.area * kInvFixed, dst);
}

template <class Pixel>
PF_Err CheckBlock(const PF_SampPB* pb, Pixel* dst) {
  Depth depth{};
  if (!pb || !dst || !WorldDepth(pb->src, depth) || depth != PixelTraits<Pixel>::kDepth) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  return PF_Err_NONE;
}

void Record(HostState& state, HostCall call, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb,
            const void* dst) {
  SampleRecord r{call, x, y, pb ? pb->x_radius : 0, pb ? pb->y_radius : 0, pb ? pb->area : 0, dst};
  std::lock_guard<std::mutex> lock(state.sample_mutex);
  state.sample_records.push_back(r);
}

template <class Pixel>
PF_Err SubpixelWork(HostState& state, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb, Pixel* dst) {
  if (PF_Err err = CheckBlock(pb, dst)) return err;
  if (state.in_data.quality == PF_Quality_HI) {
    Bilinear(*pb->src, x, y, dst);
  } else {
    Nearest(*pb->src, x, y, dst);
  }
  return PF_Err_NONE;
}

template <class Pixel>
PF_Err AreaWork(HostState& state, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb, Pixel* dst) {
  if (PF_Err err = CheckBlock(pb, dst)) return err;
  if (pb->area <= 0) return PF_Err_BAD_CALLBACK_PARAM;
  if (state.in_data.quality == PF_Quality_HI) {
    AreaAverage(state, *pb->src, x, y, *pb, dst);
  } else {
    Nearest(*pb->src, x, y, dst);
  }
  return PF_Err_NONE;
}

template <class Pixel>
PF_Err NearestWork(HostState&, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb, Pixel* dst) {
  if (PF_Err err = CheckBlock(pb, dst)) return err;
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

}  // namespace hostsim

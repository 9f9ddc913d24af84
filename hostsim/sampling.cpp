// The sampling suites: nearest, bilinear and area sampling of a world at a 16.16
// position, (0, 0) being the centre of the top-left pixel. Colour is weighted by alpha
// and pixels outside the world are transparent. Both calls follow the host's quality:
// low quality returns the nearest pixel.
#include <algorithm>
#include <cmath>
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
  uint64_t generation = 0;
  A_long w = 0, h = 0;
  std::vector<double> f;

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
void Resolve(const double sums[4], double coverage, Pixel* dst) {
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

template <class Pixel>
std::shared_ptr<const AreaTable> BuildAreaTable(const PF_EffectWorld& w, uint64_t generation,
                                                unsigned threads) {
  auto table = std::make_shared<AreaTable>();
  table->generation = generation;
  table->w = w.width;
  table->h = w.height;
  const size_t stride = static_cast<size_t>(w.width + 1) * 4;
  table->f.assign(stride * static_cast<size_t>(w.height + 1), 0.0);
  double* f = table->f.data();

  const auto parallel = [threads](A_long n, const auto& body) {
    const unsigned t = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(n)));
    std::vector<std::thread> helpers;
    for (unsigned k = 1; k < t; ++k) {
      helpers.emplace_back([&, k] { body(static_cast<A_long>(n * int64_t(k) / t),
                                         static_cast<A_long>(n * int64_t(k + 1) / t)); });
    }
    body(0, static_cast<A_long>(n / t));
    for (std::thread& h : helpers) h.join();
  };
  // Prefix sums along each row, then down each column.
  parallel(w.height, [&](A_long j0, A_long j1) {
    for (A_long j = j0; j < j1; ++j) {
      const Pixel* row = PixelRow<Pixel>(w, j);
      double* out = f + static_cast<size_t>(j + 1) * stride;
      double run[4] = {0, 0, 0, 0};
      for (A_long i = 0; i < w.width; ++i) {
        double v[4];
        Premultiplied(row[i], v);
        for (int c = 0; c < 4; ++c) out[(i + 1) * 4 + c] = (run[c] += v[c]);
      }
    }
  });
  parallel(w.width + 1, [&](A_long i0, A_long i1) {
    for (A_long j = 1; j <= w.height; ++j) {
      double* cur = f + static_cast<size_t>(j) * stride;
      const double* prev = cur - stride;
      for (size_t k = static_cast<size_t>(i0) * 4; k < static_cast<size_t>(i1) * 4; ++k) {
        cur[k] += prev[k];
      }
    }
  });
  return table;
}

template <class Pixel>
const AreaTable& TableFor(HostState& state, const PF_EffectWorld& w) {
  WorldInfo& info = *InfoOf(&w);
  const uint64_t generation = info.generation.load(std::memory_order_acquire);
  const AreaTable* table = info.area_table.load(std::memory_order_acquire);
  if (table && table->generation == generation) return *table;
  std::lock_guard<std::mutex> lock(info.cache_mutex);
  table = info.area_table.load(std::memory_order_acquire);
  if (table && table->generation == generation) return *table;
  info.area_table_owner = BuildAreaTable<Pixel>(w, generation, state.pool->thread_count());
  info.area_table.store(info.area_table_owner.get(), std::memory_order_release);
  return *info.area_table_owner;
}

// The integral of the table's pixels over [0, X] x [0, Y], edges in pixel-edge space
// (pixel i covers [i, i + 1]): bilinear between the corners, exact for unit squares.
void Integral(const AreaTable& t, double X, double Y, double out[4]) {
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

void Note(HostState& state, HostCall call, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb,
          const void* dst) {
  if (!state.record_samples.load(std::memory_order_relaxed)) return;
  SampleRecord r{call, x, y, pb ? pb->x_radius : 0, pb ? pb->y_radius : 0, pb ? pb->area : 0, dst};
  std::lock_guard<std::mutex> lock(state.sample_mutex);
  state.sample_records.push_back(r);
}

template <class Pixel>
PF_Err SubpixelSample(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb,
                      Pixel* dst) {
  HostState& state = *StateOf(effect_ref);
  if (PF_Err err = state.faults.OnHotCall(HostCall::kSubpixelSample)) return err;
  Note(state, HostCall::kSubpixelSample, x, y, pb, dst);
  if (PF_Err err = CheckBlock(pb, dst)) return err;
  if (state.in_data.quality == PF_Quality_HI) {
    Bilinear(*pb->src, x, y, dst);
  } else {
    Nearest(*pb->src, x, y, dst);
  }
  return PF_Err_NONE;
}

template <class Pixel>
PF_Err AreaSample(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb,
                  Pixel* dst) {
  HostState& state = *StateOf(effect_ref);
  if (PF_Err err = state.faults.OnHotCall(HostCall::kAreaSample)) return err;
  Note(state, HostCall::kAreaSample, x, y, pb, dst);
  if (PF_Err err = CheckBlock(pb, dst)) return err;
  if (pb->area <= 0) return PF_Err_BAD_CALLBACK_PARAM;
  if (state.in_data.quality == PF_Quality_HI) {
    AreaAverage(state, *pb->src, x, y, *pb, dst);
  } else {
    Nearest(*pb->src, x, y, dst);
  }
  return PF_Err_NONE;
}

const PF_Sampling8Suite1 kSampling8 = {SubpixelSample<PF_Pixel8>, AreaSample<PF_Pixel8>};
const PF_Sampling16Suite1 kSampling16 = {SubpixelSample<PF_Pixel16>, AreaSample<PF_Pixel16>};
const PF_SamplingFloatSuite1 kSamplingFloat = {SubpixelSample<PF_PixelFloat>,
                                               AreaSample<PF_PixelFloat>};

}  // namespace

const PF_Sampling8Suite1* Sampling8Suite() { return &kSampling8; }
const PF_Sampling16Suite1* Sampling16Suite() { return &kSampling16; }
const PF_SamplingFloatSuite1* SamplingFloatSuite() { return &kSamplingFloat; }

}  // namespace hostsim

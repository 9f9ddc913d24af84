#include "openfx/pixels.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "hostsim/pixel_traits.h"
#include "openfx/api/ofx_pixels.h"

namespace undulor_ofx {

namespace {

// Rows a task converts: enough to be worth a task, few enough to spread.
constexpr int kRowsPerTask = 16;

template <class Pixel>
struct OfxPixelOf;
template <>
struct OfxPixelOf<PF_Pixel8> {
  using Type = OfxRGBAColourB;
};
template <>
struct OfxPixelOf<PF_Pixel16> {
  using Type = OfxRGBAColourS;
};
template <>
struct OfxPixelOf<PF_PixelFloat> {
  using Type = OfxRGBAColourF;
};

// round(v * num / den) for non-negative integers, clamped to `max`.
inline uint32_t Scaled(uint64_t v, uint64_t num, uint64_t den, uint32_t max) {
  const uint64_t r = (2 * v * num + den) / (2 * den);
  return static_cast<uint32_t>(std::min<uint64_t>(r, max));
}

// One channel of colour in, straight: `c` of an OpenFX channel of full scale `in_max`
// (divided by `a` when premultiplied) into the host's full scale `out_max`.
inline uint32_t ColourIn(uint32_t c, uint32_t a, bool premultiplied, uint32_t in_max,
                         uint32_t out_max) {
  if (!premultiplied) return Scaled(c, out_max, in_max, out_max);
  if (a == 0) return 0;
  return Scaled(c, out_max, a, out_max);
}

PF_Pixel8 In(const OfxRGBAColourB& p, bool pre) {
  return {p.a, static_cast<A_u_char>(ColourIn(p.r, p.a, pre, 255, 255)),
          static_cast<A_u_char>(ColourIn(p.g, p.a, pre, 255, 255)),
          static_cast<A_u_char>(ColourIn(p.b, p.a, pre, 255, 255))};
}

PF_Pixel16 In(const OfxRGBAColourS& p, bool pre) {
  constexpr uint32_t kMax = 32768;
  return {static_cast<A_u_short>(Scaled(p.a, kMax, 65535, kMax)),
          static_cast<A_u_short>(ColourIn(p.r, p.a, pre, 65535, kMax)),
          static_cast<A_u_short>(ColourIn(p.g, p.a, pre, 65535, kMax)),
          static_cast<A_u_short>(ColourIn(p.b, p.a, pre, 65535, kMax))};
}

PF_PixelFloat In(const OfxRGBAColourF& p, bool pre) {
  if (!pre) return {p.a, p.r, p.g, p.b};
  if (!(p.a > 0.0f)) return {p.a, 0.0f, 0.0f, 0.0f};
  return {p.a, p.r / p.a, p.g / p.a, p.b / p.a};
}

OfxRGBAColourB Out(const PF_Pixel8& p, bool pre) {
  if (!pre) return {p.red, p.green, p.blue, p.alpha};
  const auto mul = [&](A_u_char c) {
    return static_cast<unsigned char>(Scaled(c, p.alpha, 255, 255));
  };
  return {mul(p.red), mul(p.green), mul(p.blue), p.alpha};
}

OfxRGBAColourS Out(const PF_Pixel16& p, bool pre) {
  constexpr uint64_t kMax = 32768;
  // The colour times alpha, both in the host's scale, to OpenFX's in one rounding.
  const auto channel = [&](A_u_short c) {
    return static_cast<unsigned short>(
        pre ? Scaled(uint64_t(c) * p.alpha, 65535, kMax * kMax, 65535)
            : Scaled(c, 65535, kMax, 65535));
  };
  return {channel(p.red), channel(p.green), channel(p.blue),
          static_cast<unsigned short>(Scaled(p.alpha, 65535, kMax, 65535))};
}

OfxRGBAColourF Out(const PF_PixelFloat& p, bool pre) {
  if (!pre) return {p.red, p.green, p.blue, p.alpha};
  return {p.red * p.alpha, p.green * p.alpha, p.blue * p.alpha, p.alpha};
}

// Runs rows [0, rows) in tasks of kRowsPerTask on the threads.
template <class F>
void ForRows(int rows, hostsim::Workers& threads, F&& row) {
  if (rows <= 0) return;
  const size_t tasks = static_cast<size_t>((rows + kRowsPerTask - 1) / kRowsPerTask);
  threads.Run(tasks, [&](size_t t) {
    const int y0 = static_cast<int>(t) * kRowsPerTask;
    const int y1 = std::min(rows, y0 + kRowsPerTask);
    for (int y = y0; y < y1; ++y) row(y);
  });
}

OfxRectI Intersect(const OfxRectI& a, const OfxRectI& b) {
  OfxRectI r{std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2),
             std::min(a.y2, b.y2)};
  if (r.x2 < r.x1) r.x2 = r.x1;
  if (r.y2 < r.y1) r.y2 = r.y1;
  return r;
}

template <class Pixel>
void SourceRows(const ImageView& source, const OfxRectI& layer, hostsim::World& world,
                hostsim::Workers& threads) {
  using Ofx = typename OfxPixelOf<Pixel>::Type;
  const OfxRectI have = Intersect(source.bounds, layer);
  ForRows(have.y2 - have.y1, threads, [&](int i) {
    const int y = have.y1 + i;
    const Ofx* in = reinterpret_cast<const Ofx*>(source.Pixel(have.x1, y));
    Pixel* out = world.Row<Pixel>(layer.y2 - 1 - y) + (have.x1 - layer.x1);
    for (int x = have.x1; x < have.x2; ++x) *out++ = In(*in++, source.premultiplied);
  });
}

template <class Pixel>
void OutputRows(const hostsim::World& world, const OfxRectI& layer, const OfxRectI& window,
                const ImageView& output, hostsim::Workers& threads) {
  using Ofx = typename OfxPixelOf<Pixel>::Type;
  const OfxRectI w = Intersect(window, output.bounds);
  const PF_EffectWorld& ew = *world.get();
  ForRows(w.y2 - w.y1, threads, [&](int i) {
    const int y = w.y1 + i;
    Ofx* out = reinterpret_cast<Ofx*>(output.Pixel(w.x1, y));
    // The world's row and columns for this row of the image, in layer coordinates.
    const int wy = (layer.y2 - 1 - y) - ew.origin_y;
    for (int x = w.x1; x < w.x2; ++x, ++out) {
      const int wx = (x - layer.x1) - ew.origin_x;
      if (wy < 0 || wy >= ew.height || wx < 0 || wx >= ew.width) {
        *out = Ofx{};
      } else {
        *out = Out(world.Row<Pixel>(wy)[wx], output.premultiplied);
      }
    }
  });
}

}  // namespace

void SourceIntoWorld(const ImageView& source, const OfxRectI& layer, hostsim::World& world,
                     hostsim::Workers& threads) {
  hostsim::WithPixelType(source.depth, [&](auto pixel) {
    SourceRows<decltype(pixel)>(source, layer, world, threads);
  });
  world.MarkChanged();
}

void WorldIntoOutput(const hostsim::World& world, const OfxRectI& layer, const OfxRectI& window,
                     const ImageView& output, hostsim::Workers& threads) {
  hostsim::WithPixelType(output.depth, [&](auto pixel) {
    OutputRows<decltype(pixel)>(world, layer, window, output, threads);
  });
}

void ClearOutput(const OfxRectI& window, const ImageView& output) {
  const OfxRectI w = Intersect(window, output.bounds);
  const size_t bytes = static_cast<size_t>(w.x2 - w.x1) * hostsim::PixelSize(output.depth);
  for (int y = w.y1; y < w.y2; ++y) std::memset(output.Pixel(w.x1, y), 0, bytes);
}

}  // namespace undulor_ofx

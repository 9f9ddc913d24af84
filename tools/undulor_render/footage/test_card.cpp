#include "tools/undulor_render/footage/test_card.h"

#include <algorithm>
#include <cmath>

namespace undulor_render {

namespace {

struct Rgb {
  float r, g, b;
};

constexpr Rgb kBackground = {0.16f, 0.17f, 0.19f};
constexpr Rgb kGridLine = {0.62f, 0.64f, 0.66f};
constexpr Rgb kMark = {1.0f, 1.0f, 1.0f};
// Bars at 75 %: white, yellow, cyan, green, magenta, red, blue.
constexpr Rgb kBars[] = {{0.75f, 0.75f, 0.75f}, {0.75f, 0.75f, 0.0f}, {0.0f, 0.75f, 0.75f},
                         {0.0f, 0.75f, 0.0f},   {0.75f, 0.0f, 0.75f}, {0.75f, 0.0f, 0.0f},
                         {0.0f, 0.0f, 0.75f}};
constexpr int kBarCount = sizeof(kBars) / sizeof(kBars[0]);

// The card's layout in pixels, from its size.
struct Layout {
  int width, height;
  int cell;        // grid spacing
  int line;        // grid and mark line width
  int left, right;  // the bars' and ramp's horizontal extent
  int bars_top, bars_bottom, ramp_bottom;
  double cx, cy, ring;  // centre mark
};

Layout LayoutFor(int w, int h) {
  Layout l{};
  l.width = w;
  l.height = h;
  l.cell = std::max(4, static_cast<int>(std::lround(std::min(w, h) / 18.0)));
  l.line = std::max(1, l.cell / 16);
  l.left = w / 8;
  l.right = w - w / 8;
  l.bars_top = h / 4;
  l.bars_bottom = h / 2 - h / 40;
  l.ramp_bottom = h / 2 + h / 12;
  l.cx = (w - 1) / 2.0;
  l.cy = (h - 1) / 2.0;
  l.ring = std::max(2.0, std::min(w, h) / 10.0);
  return l;
}

bool OnCentreMark(const Layout& l, int x, int y) {
  const double dx = x - l.cx, dy = y - l.cy;
  const double half = l.line / 2.0 + 0.5;
  const double d = std::sqrt(dx * dx + dy * dy);
  if (std::fabs(d - l.ring) < half) return true;
  const double arm = l.ring * 1.5;
  return (std::fabs(dx) < half && std::fabs(dy) < arm) ||
         (std::fabs(dy) < half && std::fabs(dx) < arm);
}

Rgb CardPixel(const Layout& l, int x, int y) {
  if (OnCentreMark(l, x, y)) return kMark;
  if (x >= l.left && x < l.right) {
    if (y >= l.bars_top && y < l.bars_bottom) {
      const int bar = (x - l.left) * kBarCount / (l.right - l.left);
      return kBars[bar];
    }
    if (y >= l.bars_bottom && y < l.ramp_bottom) {
      const float v = static_cast<float>(x - l.left) / std::max(1, l.right - l.left - 1);
      return {v, v, v};
    }
  }
  // Grid lines centred on the frame's centre, so the mark sits on a crossing.
  const int ox = ((static_cast<int>(l.cx) % l.cell) + l.cell) % l.cell;
  const int oy = ((static_cast<int>(l.cy) % l.cell) + l.cell) % l.cell;
  const bool on_line = ((x - ox) % l.cell + l.cell) % l.cell < l.line ||
                       ((y - oy) % l.cell + l.cell) % l.cell < l.line;
  return on_line ? kGridLine : kBackground;
}

}  // namespace

OIIO::ImageBuf MakeTestCard(int width, int height) {
  OIIO::ImageBuf card(OIIO::ImageSpec(width, height, 4, OIIO::TypeDesc::FLOAT));
  float* p = static_cast<float*>(card.localpixels());
  const Layout l = LayoutFor(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x, p += 4) {
      const Rgb c = CardPixel(l, x, y);
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      p[3] = 1.0f;
    }
  }
  return card;
}

}  // namespace undulor_render

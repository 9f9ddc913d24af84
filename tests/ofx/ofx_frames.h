// What the bundle's tests share: the bundle loaded in a strict host with an instance, and
// pictures to and from the stand-in host's worlds.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "hostsim/world_ops.h"
#include "test_host.h"

namespace ofx_test {

// The host with the bundle loaded and the filter context described.
inline std::unique_ptr<TestHost> LoadedHost(HostOptions options = {}) {
  auto host = std::make_unique<TestHost>(options);
  host->Load(UNDULOR_OFX_BINARY);
  EXPECT_EQ(host->DescribeInContext(kOfxImageEffectContextFilter), kOfxStatOK);
  return host;
}

// The world's pixels as a picture, row 0 the bottom (the world's last row).
inline Picture PictureOf(const hostsim::World& w) {
  Picture p;
  p.width = w.width();
  p.height = w.height();
  p.rgba.resize(size_t(p.width) * size_t(p.height) * 4);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const PF_PixelFloat u = hostsim::ReadUnit(*w.get(), x, p.height - 1 - y);
      float* q = p.At(x, y);
      q[0] = u.red, q[1] = u.green, q[2] = u.blue, q[3] = u.alpha;
    }
  }
  return p;
}

// The output image as a world at `depth`, its top row first; each level the nearest.
inline hostsim::World WorldOf(const OutputImage& image, hostsim::Depth depth) {
  const int w = image.bounds.x2 - image.bounds.x1, h = image.bounds.y2 - image.bounds.y1;
  hostsim::World world(depth, w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int ix = image.bounds.x1 + x, iy = image.bounds.y2 - 1 - y;
      hostsim::WriteUnit(*world.get(), x, y,
                         {image.Unit(ix, iy, 3), image.Unit(ix, iy, 0), image.Unit(ix, iy, 1),
                          image.Unit(ix, iy, 2)});
    }
  }
  return world;
}

inline Param& ParamOf(Effect& instance, const std::string& name) {
  Param* p = instance.FindParam(name);
  if (!p) throw std::runtime_error("no parameter " + name);
  return *p;
}

// Key times in seconds, as undulor-render --pulse takes them.
inline void SetKeys(Effect& instance, const std::string& name, std::vector<hostsim::Key> keys) {
  ParamOf(instance, name).values = {hostsim::Animated(std::move(keys))};
}
inline void SetValue(Effect& instance, const std::string& name, double v) {
  ParamOf(instance, name).values = {hostsim::Animated(v)};
}
inline void SetPoint(Effect& instance, const std::string& name, double x, double y) {
  ParamOf(instance, name).values = {hostsim::Animated(x), hostsim::Animated(y)};
}

inline const char* DepthLabel(hostsim::Depth d) {
  return d == hostsim::Depth::k8 ? "8-bit" : d == hostsim::Depth::k16 ? "16-bit" : "float";
}

}  // namespace ofx_test

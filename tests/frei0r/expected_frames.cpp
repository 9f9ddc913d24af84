#include "expected_frames.h"

#include <gtest/gtest.h>

#include <cstring>

#include "effect/param_ids.h"
#include "test_support.h"

namespace frei0r_test {

namespace {

void Bytes(uint32_t pixel, unsigned char b[4]) { std::memcpy(b, &pixel, 4); }

uint32_t Pixel(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
  const unsigned char bytes[4] = {r, g, b, a};
  uint32_t p;
  std::memcpy(&p, bytes, 4);
  return p;
}

}  // namespace

std::vector<uint32_t> TestFrame(unsigned width, unsigned height, int seed) {
  std::vector<uint32_t> frame(size_t(width) * height);
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      // Ramps, a checker that shows displacement, and alpha from clear to opaque.
      const bool cell = ((x / 8) + (y / 8) + unsigned(seed)) % 2;
      frame[size_t(y) * width + x] = Pixel(
          static_cast<unsigned char>(x * 255 / width), static_cast<unsigned char>(cell ? 220 : 30),
          static_cast<unsigned char>(y * 255 / height),
          static_cast<unsigned char>(x + y < 12 ? 0 : 64 + (x * 191) / width));
    }
  }
  return frame;
}

std::vector<uint32_t> ExpectedFrame(const FrameSettings& s, const std::vector<uint32_t>& in) {
  hostsim::HostSettings settings;
  settings.layer_width = s.width;
  settings.layer_height = s.height;
  settings.time_scale = 1000;
  settings.current_time = s.units;
  settings.threads = 1;
  settings.quality = s.draft ? PF_Quality_LO : PF_Quality_HI;
  auto host = undulor_test::MakeSetUpHost(settings);
  host->trace().enabled = false;
  host->SetPoint(PARAM_CENTER, s.center_x * s.width, s.center_y * s.height);
  host->SetValue(PARAM_TIME_SPAN, s.span);
  host->SetValue(PARAM_AMPLITUDE, s.amplitude);
  host->SetValue(PARAM_BUMP_MAP, s.bump ? 1.0 : 0.0);
  host->SetValue(PARAM_PULSE_LEVEL, s.pulse);

  hostsim::World input(hostsim::Depth::k8, s.width, s.height);
  for (A_long y = 0; y < s.height; ++y) {
    for (A_long x = 0; x < s.width; ++x) {
      unsigned char b[4];
      Bytes(in[size_t(y) * s.width + x], b);
      input.At<PF_Pixel8>(x, y) = {b[3], b[0], b[1], b[2]};
    }
  }
  hostsim::World output;
  EXPECT_EQ(host->RenderSmart(input, output), PF_Err_NONE);
  EXPECT_TRUE(host->TakeViolations().empty());
  // The effect's result covers the layer: its rectangle is the layer's.
  EXPECT_EQ(output.width(), s.width);
  EXPECT_EQ(output.height(), s.height);
  std::vector<uint32_t> out(in.size(), 0);
  for (A_long y = 0; y < output.height() && y < s.height; ++y) {
    for (A_long x = 0; x < output.width() && x < s.width; ++x) {
      const PF_Pixel8& p = output.At<PF_Pixel8>(x, y);
      out[size_t(y) * s.width + x] = Pixel(p.red, p.green, p.blue, p.alpha);
    }
  }
  return out;
}

long FirstDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size()) return 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return long(i);
  }
  return -1;
}

}  // namespace frei0r_test

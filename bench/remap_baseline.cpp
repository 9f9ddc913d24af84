#include "bench/remap_baseline.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace undulor_bench {

namespace {

int CvType(hostsim::Depth depth) {
  switch (depth) {
    case hostsim::Depth::k16:
      return CV_16UC4;
    case hostsim::Depth::kFloat:
      return CV_32FC4;
    case hostsim::Depth::k8:
    default:
      return CV_8UC4;
  }
}

// The profile at position u, as the effect interpolates it.
double ProfileAt(const std::vector<double>& p, double u) {
  u = std::clamp(u, 0.0, static_cast<double>(p.size() - 1));
  const size_t i = std::min(static_cast<size_t>(u), p.size() - 2);
  return p[i] + (p[i + 1] - p[i]) * (u - static_cast<double>(i));
}

}  // namespace

struct RemapBaseline::Impl {
  cv::Mat src, dst, map_x, map_y;
  const PulseProfile* profile;
  double cx, cy, r;
  std::vector<float> lut;  // displacement at each whole distance from the centre
};

RemapBaseline::RemapBaseline(const hostsim::World& input, const PulseProfile& profile, double cx,
                             double cy, double r)
    : impl_(std::make_unique<Impl>()) {
  const PF_EffectWorld& w = *input.get();
  impl_->src = cv::Mat(w.height, w.width, CvType(input.depth()), w.data,
                       static_cast<size_t>(w.rowbytes));
  impl_->dst.create(w.height, w.width, impl_->src.type());
  impl_->map_x.create(w.height, w.width, CV_32FC1);
  impl_->map_y.create(w.height, w.width, CV_32FC1);
  impl_->profile = &profile;
  impl_->cx = cx;
  impl_->cy = cy;
  impl_->r = r;
}

RemapBaseline::~RemapBaseline() = default;

void RemapBaseline::Frame(bool bilinear, unsigned threads) {
  Impl& m = *impl_;
  cv::setNumThreads(static_cast<int>(threads ? threads : std::thread::hardware_concurrency()));

  // The radial table: one entry per pixel of distance, two beyond the radius.
  const size_t entries = static_cast<size_t>(std::ceil(m.r)) + 3;
  m.lut.resize(entries);
  for (size_t i = 0; i < entries; ++i) {
    m.lut[i] = static_cast<float>(ProfileAt(m.profile->p, static_cast<double>(i) * m.profile->k));
  }

  const float cx = static_cast<float>(m.cx), cy = static_cast<float>(m.cy);
  const float* lut = m.lut.data();
  const float last = static_cast<float>(entries - 2);
  cv::parallel_for_(cv::Range(0, m.src.rows), [&](const cv::Range& rows) {
    for (int y = rows.start; y < rows.end; ++y) {
      float* mx = m.map_x.ptr<float>(y);
      float* my = m.map_y.ptr<float>(y);
      const float dy = static_cast<float>(y) - cy;
      for (int x = 0; x < m.src.cols; ++x) {
        const float dx = static_cast<float>(x) - cx;
        const float e = std::min(std::sqrt(dx * dx + dy * dy) + 0.001f, last);
        const int i = static_cast<int>(e);
        const float h = lut[i] + (lut[i + 1] - lut[i]) * (e - static_cast<float>(i));
        const float s = h / e;
        mx[x] = static_cast<float>(x) + dx * s;
        my[x] = static_cast<float>(y) + dy * s;
      }
    }
  });
  cv::remap(m.src, m.dst, m.map_x, m.map_y, bilinear ? cv::INTER_LINEAR : cv::INTER_NEAREST,
            cv::BORDER_CONSTANT, cv::Scalar::all(0));
}

const void* RemapBaseline::output_row(A_long y) const { return impl_->dst.ptr(y); }

}  // namespace undulor_bench

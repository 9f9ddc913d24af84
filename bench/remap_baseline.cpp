#include "bench/remap_baseline.h"

#include "bench/radial_table.h"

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

}  // namespace

struct RemapBaseline::Impl {
  cv::Mat src, dst, map_x, map_y;
  const PulseProfile* profile;
  double cx, cy, r;
  RadialTable table;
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

  m.table.Build(*m.profile, m.r);
  const float cx = static_cast<float>(m.cx), cy = static_cast<float>(m.cy);
  const RadialTable& table = m.table;
  cv::parallel_for_(cv::Range(0, m.src.rows), [&](const cv::Range& rows) {
    for (int y = rows.start; y < rows.end; ++y) {
      float* mx = m.map_x.ptr<float>(y);
      float* my = m.map_y.ptr<float>(y);
      const float dy = static_cast<float>(y) - cy;
      for (int x = 0; x < m.src.cols; ++x) {
        const float dx = static_cast<float>(x) - cx;
        const float e = std::min(std::sqrt(dx * dx + dy * dy) + 0.001f, table.last());
        const float s = table.At(e) / e;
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

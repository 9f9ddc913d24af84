#include "bench/area_baseline.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <thread>

#include "bench/radial_table.h"

namespace undulor_bench {

namespace {

constexpr float kSlopeLimit = 64.0f;

int CvDepth(hostsim::Depth depth) {
  switch (depth) {
    case hostsim::Depth::k16:
      return CV_16U;
    case hostsim::Depth::kFloat:
      return CV_32F;
    case hostsim::Depth::k8:
    default:
      return CV_8U;
  }
}

// Full scale of a channel of the input's depth, as the host's worlds hold it.
double FullScale(hostsim::Depth depth) {
  return depth == hostsim::Depth::k8 ? 255.0 : depth == hostsim::Depth::k16 ? 32768.0 : 1.0;
}

// The integral at (x, y), pixel-edge coordinates inside the image: bilinear between the
// corners, exact for whole pixels.
void IntegralAt(const cv::Mat& sum, double x, double y, double out[4]) {
  int i = static_cast<int>(x), j = static_cast<int>(y);
  i = std::min(i, sum.cols - 2);
  j = std::min(j, sum.rows - 2);
  const double u = x - i, v = y - j;
  const double* p0 = sum.ptr<double>(j) + 4 * i;
  const double* p1 = sum.ptr<double>(j + 1) + 4 * i;
  const double w00 = (1 - u) * (1 - v), w10 = u * (1 - v), w01 = (1 - u) * v, w11 = u * v;
  for (int c = 0; c < 4; ++c) out[c] = p0[c] * w00 + p0[4 + c] * w10 + p1[c] * w01 + p1[4 + c] * w11;
}

// Alpha in unit scale, colour in the channel's scale weighted by it (channel 0 is alpha).
template <class T>
void Premultiply(const cv::Mat& src, cv::Mat& dst, double full, const cv::Range& rows) {
  const float inv = static_cast<float>(1.0 / full);
  for (int y = rows.start; y < rows.end; ++y) {
    const T* in = src.ptr<T>(y);
    float* out = dst.ptr<float>(y);
    for (int x = 0; x < src.cols; ++x, in += 4, out += 4) {
      const float a = static_cast<float>(in[0]) * inv;
      out[0] = a;
      out[1] = a * static_cast<float>(in[1]);
      out[2] = a * static_cast<float>(in[2]);
      out[3] = a * static_cast<float>(in[3]);
    }
  }
}

template <class T>
void Store(T* out, const double value[4], double full) {
  out[0] = cv::saturate_cast<T>(value[0] * full);
  for (int c = 1; c < 4; ++c) out[c] = cv::saturate_cast<T>(value[c]);
}

}  // namespace

struct AreaBaseline::Impl {
  cv::Mat src, premultiplied, sum, dst;
  hostsim::Depth depth;
  const PulseProfile* profile;
  double cx, cy, r;
  RadialTable table;
};

AreaBaseline::AreaBaseline(const hostsim::World& input, const PulseProfile& profile, double cx,
                           double cy, double r)
    : impl_(std::make_unique<Impl>()) {
  const PF_EffectWorld& w = *input.get();
  const int depth = CvDepth(input.depth());
  impl_->src = cv::Mat(w.height, w.width, CV_MAKETYPE(depth, 4), w.data, static_cast<size_t>(w.rowbytes));
  impl_->premultiplied.create(w.height, w.width, CV_32FC4);
  impl_->dst.create(w.height, w.width, impl_->src.type());
  impl_->depth = input.depth();
  impl_->profile = &profile;
  impl_->cx = cx;
  impl_->cy = cy;
  impl_->r = r;
}

AreaBaseline::~AreaBaseline() = default;

void AreaBaseline::Frame(unsigned threads) {
  Impl& m = *impl_;
  cv::setNumThreads(static_cast<int>(threads ? threads : std::thread::hardware_concurrency()));
  const double full = FullScale(m.depth);

  cv::parallel_for_(cv::Range(0, m.src.rows), [&](const cv::Range& rows) {
    switch (m.depth) {
      case hostsim::Depth::k16:
        return Premultiply<uint16_t>(m.src, m.premultiplied, full, rows);
      case hostsim::Depth::kFloat:
        return Premultiply<float>(m.src, m.premultiplied, full, rows);
      case hostsim::Depth::k8:
      default:
        return Premultiply<uint8_t>(m.src, m.premultiplied, full, rows);
    }
  });
  cv::integral(m.premultiplied, m.sum, CV_64F);

  m.table.Build(*m.profile, m.r);
  const RadialTable& table = m.table;
  const float cx = static_cast<float>(m.cx), cy = static_cast<float>(m.cy);
  const double width = m.src.cols, height = m.src.rows;
  cv::parallel_for_(cv::Range(0, m.src.rows), [&](const cv::Range& rows) {
    for (int y = rows.start; y < rows.end; ++y) {
      const float dy = static_cast<float>(y) - cy;
      for (int x = 0; x < m.src.cols; ++x) {
        const float dx = static_cast<float>(x) - cx;
        const float e = std::min(std::sqrt(dx * dx + dy * dy) + 0.001f, table.last());
        const float h = table.At(e);
        const float ux = dx / e, uy = dy / e;
        const float v = std::clamp(table.At(std::min(e + 1.0f, table.last())) - h, -kSlopeLimit, kSlopeLimit);
        // The box around the source point, pixel-edge coordinates (pixel i covers [i, i + 1]).
        const double rx = std::fabs(v * ux) + 0.5, ry = std::fabs(v * uy) + 0.5;
        const double bx = x + h * ux + 0.5, by = y + h * uy + 0.5;
        const double x0 = std::clamp(bx - rx, 0.0, width), x1 = std::clamp(bx + rx, 0.0, width);
        const double y0 = std::clamp(by - ry, 0.0, height), y1 = std::clamp(by + ry, 0.0, height);
        double s[4] = {0, 0, 0, 0};
        if (x1 > x0 && y1 > y0) {
          double a[4], b[4], c[4], d[4];
          IntegralAt(m.sum, x1, y1, a);
          IntegralAt(m.sum, x0, y1, b);
          IntegralAt(m.sum, x1, y0, c);
          IntegralAt(m.sum, x0, y0, d);
          for (int k = 0; k < 4; ++k) s[k] = a[k] - b[k] - c[k] + d[k];
        }
        double value[4] = {std::min(s[0] / (4.0 * rx * ry), 1.0), 0, 0, 0};
        if (s[0] > 1e-12) {
          for (int k = 1; k < 4; ++k) value[k] = s[k] / s[0];
        }
        switch (m.depth) {
          case hostsim::Depth::k16:
            Store(m.dst.ptr<uint16_t>(y) + 4 * x, value, full);
            break;
          case hostsim::Depth::kFloat:
            Store(m.dst.ptr<float>(y) + 4 * x, value, full);
            break;
          case hostsim::Depth::k8:
          default:
            Store(m.dst.ptr<uint8_t>(y) + 4 * x, value, full);
            break;
        }
      }
    }
  });
}

const void* AreaBaseline::output_row(A_long y) const { return impl_->dst.ptr(y); }

}  // namespace undulor_bench

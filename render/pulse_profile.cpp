#include "render/pulse_profile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "effect/render_context.h"
#include "render/fixed_math.h"

namespace {

// A quarter of the channel's full scale.
double BumpChannelGain(ProfileDepth depth) {
  switch (depth) {
    case ProfileDepth::k8:
      return 63.75;
    case ProfileDepth::k16:
      return 8192.0;
    case ProfileDepth::kFloat:
      return 0.25;
  }
  return 0.0;
}

// 0.01 turns the level (percent) into a fraction, 1 / 65536 its raw 16.16 value into a
// number. The products are formed in this order.
double ProfileGain(double r, const ScaleFactors& s, double amp, bool bump, ProfileDepth depth) {
  if (bump) return amp * BumpChannelGain(depth) * 0.01 * (1.0 / 65536.0);
  return ((r * 0.125) * amp) * ((s.sy + s.sx) * 0.5) * 0.01 * (1.0 / 65536.0);
}

// Differences of neighbouring samples, then two in-place smoothing passes; positions
// N + 6 and N + 7 keep their sampled values.
void DifferenceAndSmooth(std::vector<double>& p) {
  const size_t n = p.size() - 2;
  for (size_t j = 0; j < n; ++j) p[j] = p[j] - p[j + 1];
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t j = 1; j < n; ++j) p[j] = ((2.0 * p[j] + p[j - 1]) + p[j + 1]) * 0.25;
  }
}

}  // namespace

int ProfileStepCount(double r, const ScaleFactors& s, double span, A_u_long time_scale) {
  const double d = r * (s.sx + s.sy) * 0.5;  // the radius in buffer pixels
  const int32_t n_space = TruncToInt32(std::floor(d)) / 2;
  const int64_t time_units = TruncToInt32(static_cast<double>(time_scale) * span);
  const int32_t n_time = SaturateToInt32(std::llabs(time_units) / 2);
  const int32_t n = std::min(n_space, n_time);
  return std::clamp(n, kMinProfileSamples, kMaxProfileSamples);
}

PF_Err BuildPulseProfile(const PF_InData& in_data, double r, const ScaleFactors& s, double span,
                         double amp, bool bump, ProfileDepth depth, A_long t, A_u_long time_scale,
                         PF_Err err, PulseProfile& out) {
  out = PulseProfile{};
  if (err) return err;

  const double scale = static_cast<double>(time_scale);
  const int n = ProfileStepCount(r, s, span, time_scale);
  std::vector<double> p(static_cast<size_t>(n) + kProfileMargin);
  const double gain = ProfileGain(r, s, amp, bump, depth);
  const double dt = scale * span / n;  // one step, host time units

  for (size_t i = 0; i < p.size(); ++i) {
    // The product is formed afresh for every sample so that no rounding accumulates.
    const A_long time_i =
        SaturateToInt32(static_cast<int64_t>(t) - TruncToInt32(static_cast<double>(i) * dt));
    PF_ParamDef def;
    std::memset(&def, 0, sizeof def);
    if (PF_Err e = in_data.inter.checkout_param(in_data.effect_ref, PARAM_PULSE_LEVEL, time_i, 0,
                                                time_scale, &def)) {
      return e;  // a failed checkout is not checked in
    }
    // Taken before the check-in: the definition is the host's again after it.
    p[i] = static_cast<double>(def.u.fd.value) * gain;
    if (PF_Err e = in_data.inter.checkin_param(in_data.effect_ref, &def)) return e;
  }

  if (!bump) DifferenceAndSmooth(p);
  out.p = std::move(p);
  out.n = n;
  out.k = (1.0 / r) * n;
  return PF_Err_NONE;
}

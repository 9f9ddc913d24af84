#include "frei0r/frame_controls.h"

#include <charconv>
#include <cmath>

#include "effect/param_ids.h"

namespace undulor_frei0r {

namespace {

// A point travels as 16.16 fixed point: layer pixels within +-32767.
constexpr double kPointLimit = 32767;

std::string Number(double v) {
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v == 0 ? 0.0 : v);
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

struct Range {
  double lo, hi;
};

Range SliderRange(const std::vector<PF_ParamDef>& declarations, ParamId id) {
  const PF_FixedSliderDef& fd = declarations.at(size_t(id) - 1).u.fd;
  return {fd.valid_min / 65536.0, fd.valid_max / 65536.0};
}

// "amplitude 30 gives 15000 %, outside the effect's -10000 to 10000 %"
std::string OutOfRangeText(FilterParam p, double given, double control, Range r, const char* unit) {
  return std::string(kFilterParams[p].name) + " " + Number(given) + " gives " + Number(control) +
         unit + ", outside the effect's " + Number(r.lo) + " to " + Number(r.hi) + unit;
}

std::string Slider(const ParamValues& v, FilterParam p, ControlScale scale, ParamId id,
                   const std::vector<PF_ParamDef>& declarations, const char* unit, double& out) {
  out = ToControl(v[p], scale);
  const Range r = SliderRange(declarations, id);
  if (!(out >= r.lo && out <= r.hi)) return OutOfRangeText(p, v[p], out, r, unit);
  return "";
}

std::string Point(const ParamValues& v, FilterParam p, A_long size, double& out) {
  out = v[p] * size;
  if (!(std::fabs(out) <= kPointLimit)) {
    return OutOfRangeText(p, v[p], out, {-kPointLimit, kPointLimit}, " pixels");
  }
  return "";
}

}  // namespace

ParamValues DefaultParamValues() {
  ParamValues values{};
  for (const FilterParamSpec& spec : kFilterParams) values[spec.index] = spec.dephault;
  return values;
}

std::optional<OutOfRange> ToControls(const ParamValues& v, A_long width, A_long height,
                                     const std::vector<PF_ParamDef>& declarations,
                                     FrameControls& c) {
  c.bump = IsTrue(v[kBump]);
  c.draft = IsTrue(v[kDraft]);
  std::string why = Point(v, kCenterX, width, c.center_x);
  if (!why.empty()) return OutOfRange{kCenterX, why};
  why = Point(v, kCenterY, height, c.center_y);
  if (!why.empty()) return OutOfRange{kCenterY, why};
  why = Slider(v, kSpan, kSpanSeconds, PARAM_TIME_SPAN, declarations, " s", c.span);
  if (!why.empty()) return OutOfRange{kSpan, why};
  why = Slider(v, kAmplitude, kAmplitudePercent, PARAM_AMPLITUDE, declarations, " %", c.amplitude);
  if (!why.empty()) return OutOfRange{kAmplitude, why};
  why = Slider(v, kPulse, kPulseLevel, PARAM_PULSE_LEVEL, declarations, "", c.pulse);
  if (!why.empty()) return OutOfRange{kPulse, why};
  return std::nullopt;
}

std::string CheckPulseKeys(const hostsim::Animated& keys,
                           const std::vector<PF_ParamDef>& declarations) {
  const Range r = SliderRange(declarations, PARAM_PULSE_LEVEL);
  const auto outside = [&](double level) { return !(level >= r.lo && level <= r.hi); };
  if (keys.IsConstant()) {
    const double level = keys.At(0);
    if (outside(level)) {
      return "the level " + Number(level) + " is outside the effect's " + Number(r.lo) + " to " +
             Number(r.hi);
    }
    return "";
  }
  for (size_t i = 0; i < keys.keys().size(); ++i) {
    const hostsim::Key& k = keys.keys()[i];
    if (outside(k.value)) {
      return "key " + std::to_string(i + 1) + ": the level " + Number(k.value) + " at " +
             Number(k.time) + " s is outside the effect's " + Number(r.lo) + " to " + Number(r.hi);
    }
  }
  return "";
}

}  // namespace undulor_frei0r

#include "tools/undulor_render/plan/controls.h"

#include <charconv>
#include <cstdio>
#include <vector>

#include "effect/param_ids.h"
#include "host/effect_params.h"
#include "hostsim/gbk_text.h"
#include "tools/undulor_render/common/tool_error.h"

namespace undulor_render {

namespace {

struct ControlName {
  ParamId id;
  PF_ParamType type;
  const char* option;
  const char* name;  // in messages
  std::optional<ControlOption> Options::*member;
};

constexpr ControlName kControls[] = {
    {PARAM_CENTER, PF_Param_POINT, "--center", "centre", &Options::center},
    {PARAM_PULSE_LEVEL, PF_Param_FIX_SLIDER, "--pulse", "pulse level", &Options::pulse},
    {PARAM_TIME_SPAN, PF_Param_FIX_SLIDER, "--span", "time span", &Options::span},
    {PARAM_AMPLITUDE, PF_Param_FIX_SLIDER, "--amplitude", "amplitude", &Options::amplitude},
    {PARAM_BUMP_MAP, PF_Param_CHECKBOX, "--bump", "bump map", &Options::bump},
};

double FromFixed(PF_Fixed v) { return v / 65536.0; }

std::string Number(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6f", v);
  std::string s = buf;
  s.erase(s.find_last_not_of('0') + 1);
  if (s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

// A number for a message: the shortest text that reads back as the same number.
std::string ShortNumber(double v) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v == 0 ? 0.0 : v);
  return ec == std::errc() ? std::string(buf, end) : Number(v);
}

// Each value the control takes: its constant, or the value of every key.
std::vector<std::pair<double, const hostsim::Key*>> ValuesOf(const hostsim::Animated& a) {
  std::vector<std::pair<double, const hostsim::Key*>> values;
  if (a.IsConstant()) {
    values.push_back({a.At(0.0), nullptr});
  } else {
    for (const hostsim::Key& k : a.keys()) values.push_back({k.value, &k});
  }
  return values;
}

void CheckRange(const ControlName& c, const ControlOption& given, double lo, double hi) {
  for (const auto& [v, key] : ValuesOf(given.value)) {
    if (v >= lo && v <= hi) continue;
    std::string where = ShortNumber(v);
    if (key) where += " at " + ShortNumber(key->time) + " s";
    throw UsageError(std::string(c.option) + " " + given.text + ": " + where + " is outside the " +
                     c.name + "'s valid range " + ShortNumber(lo) + " to " + ShortNumber(hi));
  }
}

const PF_ParamDef& DeclarationOf(const ControlName& c, const EffectSession& session) {
  const PF_ParamDef* def = session.Declaration(c.id);
  if (!def || def->param_type != c.type) {
    throw Failure(session.module_path() + ": the effect does not declare the " + c.name +
                  " as parameter " + std::to_string(c.id));
  }
  return *def;
}

// The values a control takes: the given constant or keys, else its declared default.
std::vector<double> ValuesTaken(ParamId id, const Options& o, const EffectSession& s) {
  const ControlName* named = kControls;
  while (named->id != id) ++named;
  const ControlName& c = *named;
  std::vector<double> values;
  if (const std::optional<ControlOption>& given = o.*c.member) {
    for (const auto& [v, key] : ValuesOf(given->value)) values.push_back(v);
    return values;
  }
  const PF_ParamDef& def = DeclarationOf(c, s);
  values.push_back(c.type == PF_Param_CHECKBOX ? double(def.u.bd.dephault)
                                               : FromFixed(def.u.fd.dephault));
  return values;
}

bool AllAre(const std::vector<double>& values, double v) {
  for (double x : values) {
    if (x != v) return false;
  }
  return true;
}

// Display columns of UTF-8 text: East Asian wide characters take two.
size_t DisplayWidth(const std::string& s) {
  size_t width = 0;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    unsigned cp = n == 1 ? c : c & (0x3F >> (n - 1));
    for (size_t k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
    width += (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
                     (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFF00 && cp <= 0xFF60)
                 ? 2
                 : 1;
    i += n;
  }
  return width;
}

std::string PadTo(const std::string& s, size_t width) {
  const size_t w = DisplayWidth(s);
  return s + std::string(w < width ? width - w : 1, ' ');
}

std::string Describe(const PF_ParamDef& def) {
  switch (def.param_type) {
    case PF_Param_FIX_SLIDER: {
      const PF_FixedSliderDef& fd = def.u.fd;
      return "slider    valid " + Number(FromFixed(fd.valid_min)) + " to " +
             Number(FromFixed(fd.valid_max)) + ", slider " + Number(FromFixed(fd.slider_min)) +
             " to " + Number(FromFixed(fd.slider_max)) + ", default " +
             Number(FromFixed(fd.dephault));
    }
    case PF_Param_POINT:
      return "point     layer pixels, default " + Number(FromFixed(def.u.td.x_dephault)) + "%, " +
             Number(FromFixed(def.u.td.y_dephault)) + "% of the layer";
    case PF_Param_CHECKBOX:
      return std::string("checkbox  default ") + (def.u.bd.dephault ? "on" : "off");
    default:
      return "type " + std::to_string(def.param_type);
  }
}

}  // namespace

void CheckPulseRange(double low, double high, const EffectSession& session) {
  ControlName c = kControls[1];
  c.option = "--pulse-range";
  const PF_ParamDef& def = DeclarationOf(c, session);
  const ControlOption range{ShortNumber(low) + "," + ShortNumber(high), {}, {}};
  for (const double v : {low, high}) {
    ControlOption end = range;
    end.value = hostsim::Animated(v);
    CheckRange(c, end, FromFixed(def.u.fd.valid_min), FromFixed(def.u.fd.valid_max));
  }
}

ControlsEffect EffectOfControls(const Options& o, const EffectSession& session) {
  const std::vector<double> pulse = ValuesTaken(PARAM_PULSE_LEVEL, o, session);
  const std::vector<double> span = ValuesTaken(PARAM_TIME_SPAN, o, session);
  const std::vector<double> amplitude = ValuesTaken(PARAM_AMPLITUDE, o, session);
  const std::vector<double> bump = ValuesTaken(PARAM_BUMP_MAP, o, session);
  ControlsEffect effect;
  // A level that never changes leaves no history to ripple; a time span or an amplitude
  // of 0 gives the layer back.
  const bool rings = (!o.pulse_audio.empty() || !AllAre(pulse, pulse.front())) &&
                     !AllAre(span, 0) && !AllAre(amplitude, 0);
  effect.may_make_transparent = rings || !AllAre(bump, 0);
  effect.always_bump_map = AllAre(bump, 1);
  return effect;
}

void ApplyControls(const Options& options, EffectSession& session) {
  hostsim::Host& host = session.host();
  for (const ControlName& c : kControls) {
    const std::optional<ControlOption>& given = options.*c.member;
    if (!given) continue;
    const PF_ParamDef& def = DeclarationOf(c, session);
    switch (c.type) {
      case PF_Param_FIX_SLIDER:
        CheckRange(c, *given, FromFixed(def.u.fd.valid_min), FromFixed(def.u.fd.valid_max));
        host.SetValue(c.id, given->value);
        break;
      case PF_Param_CHECKBOX:
        CheckRange(c, *given, 0, 1);
        host.SetValue(c.id, given->value);
        break;
      case PF_Param_POINT:
        host.SetPoint(c.id, given->value, given->y);
        break;
      default:
        break;
    }
  }
}

std::string ListControls(const EffectSession& session) {
  std::string out;
  for (PF_ParamIndex i = 1; const PF_ParamDef* def = session.Declaration(i); ++i) {
    const char* option = "";
    for (const ControlName& c : kControls) {
      if (c.id == i) option = c.option;
    }
    // The checkbox's label is the text beside it; its name is empty.
    std::string label = def->name;
    if (def->param_type == PF_Param_CHECKBOX && label.empty() && def->u.bd.u.nameptr) {
      label = def->u.bd.u.nameptr;
    }
    out += std::to_string(i) + "  " + PadTo(option, 13) + PadTo(hostsim::GbkToUtf8(label), 22) +
           Describe(*def) + "\n";
  }
  return out;
}

}  // namespace undulor_render

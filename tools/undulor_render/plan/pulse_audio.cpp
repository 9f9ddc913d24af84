#include "tools/undulor_render/plan/pulse_audio.h"

#include <cstdio>

#include "effect/param_ids.h"
#include "tools/undulor_render/common/tool_error.h"
#include "tools/undulor_render/footage/sound_pulse.h"
#include "tools/undulor_render/plan/controls.h"

namespace undulor_render {

namespace {

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

std::optional<PulseAudio> ApplyPulseAudio(const Options& o, const RenderPlan& plan,
                                          const FootageInfo& input, EffectSession& session) {
  if (o.pulse_audio.empty()) return std::nullopt;
  PulseAudio pulse;
  pulse.source = o.pulse_audio;
  if (o.pulse_audio == "input") {
    if (input.kind != FootageKind::kVideo || !input.has_audio) {
      throw UsageError("--pulse-audio input: the input " + (o.demo ? "--demo" : o.input) +
                       " holds no sound");
    }
    pulse.source = o.input;
  }
  SoundPulse shape;
  shape.low = o.pulse_low.value_or(shape.low);
  shape.high = o.pulse_high.value_or(shape.high);
  shape.attack = o.pulse_attack.value_or(shape.attack);
  shape.release = o.pulse_release.value_or(shape.release);
  CheckPulseRange(shape.low, shape.high, session);
  // From time 0: a ring started by a sound before the first frame rendered is still
  // travelling at it.
  pulse.frames = plan.frames.largest() - plan.start + 1;
  pulse.keys = PulseFromSound(pulse.source, plan.fps, pulse.frames, shape);
  session.host().SetValue(PARAM_PULSE_LEVEL, pulse.keys);
  return pulse;
}

std::string TraceLine(const PulseAudio& pulse) {
  return "{\"keys\":\"pulse level\",\"index\":" + std::to_string(PARAM_PULSE_LEVEL) +
         ",\"source\":" + JsonString(pulse.source) + ",\"frames\":" + std::to_string(pulse.frames) +
         ",\"values\":" + JsonString(FormatKeys(pulse.keys)) + "}";
}

}  // namespace undulor_render

#include "tools/undulor_render/render_plan.h"

#include <cstdint>

#include "tools/undulor_render/tool_error.h"

namespace undulor_render {

namespace {

int ResolveBits(const Options& o, const EffectSession& session, int input_bits) {
  const bool deep = session.DeclaresDeepColor();
  const bool fp = session.DeclaresFloatColor();
  if (o.depth_bits) {
    const int bits = *o.depth_bits;
    if (bits == 16 && !deep) {
      throw UsageError("--depth 16: the effect does not declare 16-bit rendering");
    }
    if (bits == 32 && !fp) {
      throw UsageError("--depth 32: the effect does not declare float rendering");
    }
    return bits;
  }
  const int bits = o.demo ? 8 : input_bits;
  if (bits >= 32 && fp) return 32;
  if (bits >= 16 && deep) return 16;
  return 8;
}

hostsim::Depth DepthOf(int bits) {
  return bits == 32 ? hostsim::Depth::kFloat : bits == 16 ? hostsim::Depth::k16
                                                          : hostsim::Depth::k8;
}

std::string RateText(const Ratio& r) {
  return r.den == 1 ? std::to_string(r.num) : std::to_string(r.num) + "/" + std::to_string(r.den);
}

}  // namespace

const char* PathName(RenderPath path) {
  return path == RenderPath::kSmart ? "smart" : "classic";
}

RenderPlan ResolvePlan(const Options& o, const EffectSession& session, int input_bits) {
  RenderPlan plan;
  if (o.path == RenderPath::kSmart && !session.DeclaresSmartRender()) {
    throw UsageError("--path smart: the effect does not declare SmartFX rendering");
  }
  plan.path = o.path.value_or(session.DeclaresSmartRender() ? RenderPath::kSmart
                                                            : RenderPath::kClassic);

  // The classic path plays a host without SmartFX, whose worlds are 8 or 16 bits.
  plan.bits = ResolveBits(o, session, input_bits);
  if (plan.path == RenderPath::kClassic && plan.bits == 32) {
    if (o.depth_bits) {
      throw UsageError("--depth 32 --path classic: a host without SmartFX renders 8 and 16 bits only");
    }
    plan.bits = session.DeclaresDeepColor() ? 16 : 8;
  }
  plan.depth = DepthOf(plan.bits);

  // The rate num/den frames per second: time_scale units a second, den x scale / num
  // units a frame.
  const uint64_t scale = o.time_scale.value_or(o.fps.num);
  const uint64_t units = scale * o.fps.den;
  if (units % o.fps.num != 0) {
    throw UsageError("--time-scale " + std::to_string(scale) + ": a frame at " +
                     RateText(o.fps) + " fps is not a whole number of its units");
  }
  const uint64_t step = units / o.fps.num;
  if (step > INT32_MAX || static_cast<uint64_t>(o.last_frame) * step > INT32_MAX) {
    throw UsageError("--frames: frame " + std::to_string(o.last_frame) +
                     " lies beyond the host's time range at " + std::to_string(scale) +
                     " units per second");
  }

  hostsim::HostSettings& s = plan.settings;
  s.time_scale = static_cast<A_u_long>(scale);
  s.time_step = static_cast<A_long>(step);
  s.quality = o.quality;
  s.downsample_x = {1, o.downsample_x};
  s.downsample_y = {1, o.downsample_y};
  s.pixel_aspect = {static_cast<A_long>(o.pixel_aspect.num), o.pixel_aspect.den};
  s.threads = o.threads;
  s.smart_fx = plan.path == RenderPath::kSmart;
  plan.first_frame = o.first_frame;
  plan.last_frame = o.last_frame;
  return plan;
}

}  // namespace undulor_render

#include "tools/undulor_render/plan/render_plan.h"

#include <cstdint>
#include <numeric>

#include "tools/undulor_render/common/tool_error.h"
#include "tools/undulor_render/footage/image_header.h"
#include "tools/undulor_render/plan/controls.h"

namespace undulor_render {

namespace {

int Downsampled(int full, uint32_t factor) {
  return static_cast<int>((static_cast<int64_t>(full) + factor - 1) / factor);
}

std::string Range(long long first, long long last) {
  return first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last);
}

// The frames asked for, or the footage's from the start on; each one the footage has
// and at or after the start.
FrameList ResolveFrames(const Options& o, const FootageInfo& info, long long start,
                        const std::string& start_text) {
  long long first = start, last = start;  // the frames the footage has
  bool bounded = true;
  if (info.kind == FootageKind::kSequence) {
    first = info.first_frame;
    last = info.first_frame + info.frame_count - 1;
  } else if (info.kind == FootageKind::kVideo) {
    first = start;
    last = start + info.frame_count - 1;
  } else {
    bounded = false;
  }
  if (!o.frames) {
    if (!bounded) return FrameList::Range(start, start);
    if (std::max(first, start) > last) {
      throw UsageError("the input " + o.input + " holds frames " + Range(first, last) +
                       ", all before " + start_text);
    }
    // Checked before the list is made: a clip whose length reads as days would fill the
    // memory with it.
    if (last > kMaxFrameNumber) {
      throw UsageError("the input " + o.input + " holds frames " +
                       Range(std::max(first, start), last) + ", past frame " +
                       std::to_string(kMaxFrameNumber) +
                       ", the last a render numbers; name the frames to render with --frames");
    }
    return FrameList::Range(std::max(first, start), last);
  }
  const FrameList& frames = *o.frames;
  const std::string option = "--frames " + o.frames_text + ": ";
  if (bounded && (frames.smallest() < first || frames.largest() > last)) {
    throw UsageError(option + "the input " + o.input + " holds frames " + Range(first, last));
  }
  if (frames.smallest() < start) {
    throw UsageError(option + "frame " + std::to_string(frames.smallest()) + " is before " +
                     start_text);
  }
  return frames;
}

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
  return bits == 32   ? hostsim::Depth::kFloat
         : bits == 16 ? hostsim::Depth::k16
                      : hostsim::Depth::k8;
}

std::string RateText(const hostsim::Ratio& r) {
  return r.den == 1 ? std::to_string(r.num) : std::to_string(r.num) + "/" + std::to_string(r.den);
}

}  // namespace

const char* PathName(RenderPath path) { return path == RenderPath::kSmart ? "smart" : "classic"; }

hostsim::Ratio RenderPlan::FramePixelAspect() const {
  const uint64_t num = uint64_t(pixel_aspect.num) * settings.downsample_x.den;
  const uint64_t den = uint64_t(pixel_aspect.den) * settings.downsample_y.den;
  const uint64_t g = std::gcd(num, den);
  if (num / g <= INT32_MAX && den / g <= INT32_MAX) {
    return {static_cast<uint32_t>(num / g), static_cast<uint32_t>(den / g)};
  }
  return RatioNear(double(num) / double(den)).value_or(pixel_aspect);
}

RenderPlan ResolvePlan(const Options& o, const EffectSession& session, const FootageInfo& info) {
  RenderPlan plan;
  const int input_bits = info.bits;
  if (o.path == RenderPath::kSmart && !session.DeclaresSmartRender()) {
    throw UsageError("--path smart: the effect does not declare SmartFX rendering");
  }
  plan.path =
      o.path.value_or(session.DeclaresSmartRender() ? RenderPath::kSmart : RenderPath::kClassic);

  // The classic path plays a host without SmartFX, whose worlds are 8 or 16 bits.
  plan.bits = ResolveBits(o, session, input_bits);
  if (plan.path == RenderPath::kClassic && plan.bits == 32) {
    if (o.depth_bits) {
      throw UsageError(
          "--depth 32 --path classic: a host without SmartFX renders 8 and 16 bits only");
    }
    plan.bits = session.DeclaresDeepColor() ? 16 : 8;
  }
  plan.depth = DepthOf(plan.bits);

  plan.footage = info.kind;
  plan.start = o.start.value_or(info.kind == FootageKind::kSequence ? info.first_frame : 0);
  const std::string start_text =
      o.start ? "--start " + std::to_string(plan.start) + ", the frame at time 0"
              : "frame " + std::to_string(plan.start) + ", the input's first, at time 0 (--start)";
  plan.frames = ResolveFrames(o, info, plan.start, start_text);
  plan.fps = o.fps.value_or(info.frame_rate.value_or(hostsim::Ratio{30, 1}));
  plan.pixel_aspect = o.pixel_aspect.value_or(info.pixel_aspect);
  plan.layer_width = info.width;
  plan.layer_height = info.height;
  plan.width = Downsampled(info.width, o.downsample_x);
  plan.height = Downsampled(info.height, o.downsample_y);
  plan.layer_alpha = info.has_alpha;
  const ControlsEffect effect = EffectOfControls(o, session);
  plan.alpha = info.has_alpha || effect.may_make_transparent;
  plan.bump_map = effect.always_bump_map;

  // The rate num/den frames per second: time_scale units a second, den x scale / num
  // units a frame.
  const hostsim::Ratio& fps = plan.fps;
  const uint64_t scale = o.time_scale.value_or(fps.num);
  const uint64_t units = scale * fps.den;
  if (units % fps.num != 0) {
    throw UsageError("--time-scale " + std::to_string(scale) + ": a frame at " + RateText(fps) +
                     " fps is not a whole number of its units");
  }
  const uint64_t step = units / fps.num;
  const uint64_t last = static_cast<uint64_t>(plan.frames.largest() - plan.start);
  if (step > INT32_MAX || last * step > INT32_MAX) {
    throw UsageError("--frames: frame " + std::to_string(plan.frames.largest()) +
                     " lies beyond the host's time range at " + std::to_string(scale) +
                     " units per second");
  }

  hostsim::HostSettings& s = plan.settings;
  s.time_scale = static_cast<A_u_long>(scale);
  s.time_step = static_cast<A_long>(step);
  s.quality = o.quality;
  s.downsample_x = {1, o.downsample_x};
  s.downsample_y = {1, o.downsample_y};
  s.pixel_aspect = {static_cast<A_long>(plan.pixel_aspect.num), plan.pixel_aspect.den};
  s.threads = o.threads;
  s.smart_fx = plan.path == RenderPath::kSmart;
  s.inline_suite = !o.host_calls;
  s.print_violations = false;  // the session reports them, one line each
  s.layer_width = info.width;
  s.layer_height = info.height;
  return plan;
}

}  // namespace undulor_render

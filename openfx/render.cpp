// The render action: one frame of the effect through its own entry point on a stand-in
// host, which takes the frame's time, scale, controls and source from the OpenFX host.
// The pulse level's history is read from the host's animation: every reading the effect
// makes is one paramGetValueAtTime, at that host time unit's time in frames.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "effect/param_ids.h"
#include "hostsim/keyframes.h"
#include "hostsim/numbers.h"
#include "openfx/actions.h"
#include "openfx/effect_controls.h"
#include "openfx/host_suites.h"
#include "openfx/image.h"
#include "openfx/instance.h"
#include "openfx/messages.h"
#include "openfx/ofx_failure.h"
#include "openfx/pixels.h"
#include "openfx/properties.h"

namespace undulor_ofx {

namespace {

// undulor-render's rate when none is given.
constexpr hostsim::Ratio kDefaultRate{30, 1};
// Slack for canonical coordinates that are whole pixels but for rounding.
constexpr double kPixelSlack = 1e-6;
// The largest layer a frame takes, as undulor-render's (16384 x 16384).
constexpr double kMaxLayerPixels = double(1 << 28);

std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

PropertySet ClipProperties(OfxImageClipHandle clip) {
  OfxPropertySetHandle props = nullptr;
  Check(Suites().effect->clipGetPropertySet(clip, &props), "clipGetPropertySet");
  return PropertySet(props);
}

PropertySet EffectProperties(OfxImageEffectHandle effect) {
  OfxPropertySetHandle props = nullptr;
  Check(Suites().effect->getPropertySet(effect, &props), "getPropertySet of the instance");
  return PropertySet(props);
}

// The output's frame rate, or the instance's; a host that keeps it to itself gets the
// renderer's default, and is told once.
hostsim::Ratio FrameRate(Instance& instance) {
  for (const PropertySet& p :
       {ClipProperties(instance.output), EffectProperties(instance.effect)}) {
    hostsim::Ratio rate;
    const std::optional<double> fps = p.FindDouble(kOfxImageEffectPropFrameRate);
    if (fps && hostsim::FrameRateOf(*fps, rate)) return rate;
  }
  if (!instance.told_no_frame_rate.exchange(true)) {
    Tell(instance.effect, kOfxMessageWarning,
         "the host gives no frame rate; the pulse's history is timed at 30 frames a second");
  }
  return kDefaultRate;
}

PF_RationalScale DownsampleOf(double scale) {
  hostsim::Ratio r;
  if (!(scale > 0 && scale <= 1) || !hostsim::RatioNear(scale, 10000, r)) return {1, 1};
  return {static_cast<A_long>(r.num), r.den};
}

OfxRectI PixelRect(const OfxRectD& canonical, double sx, double sy) {
  return {static_cast<int>(std::floor(canonical.x1 * sx + kPixelSlack)),
          static_cast<int>(std::floor(canonical.y1 * sy + kPixelSlack)),
          static_cast<int>(std::ceil(canonical.x2 * sx - kPixelSlack)),
          static_cast<int>(std::ceil(canonical.y2 * sy - kPixelSlack))};
}

double ValueAt(OfxParamHandle param, OfxTime time, const char* name) {
  double v = 0;
  Check(Suites().param->paramGetValueAtTime(param, time, &v),
        (std::string("paramGetValueAtTime of ") + name).c_str());
  return v;
}

// What the frame's readings of the pulse level met, for its message.
struct PulseReads {
  OfxParamHandle pulse;
  hostsim::Ratio rate;
  OfxStatus failure = kOfxStatOK;
  double failed_at = 0;  // frames
};

hostsim::ValueSource PulseFromHost(PulseReads& reads) {
  return [&reads](int32_t time, uint32_t time_scale, double& value) {
    // time / time_scale seconds, at num / den frames a second.
    const double frames = static_cast<double>(time) * reads.rate.num /
                          (static_cast<double>(time_scale) * reads.rate.den);
    const OfxStatus status = Suites().param->paramGetValueAtTime(reads.pulse, frames, &value);
    if (status == kOfxStatOK) return true;
    if (reads.failure == kOfxStatOK) {
      reads.failure = status;
      reads.failed_at = frames;
    }
    return false;
  };
}

// pulseKeys, when set: the pulse's history as keyframes, checked against the level's
// valid range as the renderer checks --pulse.
bool PulseKeys(const Instance& instance, OfxTime time, hostsim::Animated& keys) {
  char* text = nullptr;
  Check(Suites().param->paramGetValueAtTime(instance.params.pulse_keys, time, &text),
        "paramGetValueAtTime of pulseKeys");
  if (!text || !*text) return false;
  std::string error;
  if (!hostsim::ParseAnimated(text, keys, error)) {
    throw OfxFailure(kOfxStatFailed, std::string("pulseKeys \"") + text + "\": " + error);
  }
  const PF_FixedSliderDef& fd = DeclaredControl(PARAM_PULSE_LEVEL).declared.u.fd;
  const double lo = fd.valid_min / 65536.0, hi = fd.valid_max / 65536.0;
  std::vector<double> values;
  for (const hostsim::Key& k : keys.keys()) values.push_back(k.value);
  if (keys.IsConstant()) values.push_back(keys.At(0));
  for (const double v : values) {
    if (!(v >= lo && v <= hi)) {
      throw OfxFailure(kOfxStatFailed, std::string("pulseKeys \"") + text + "\": " + Number(v) +
                                           " is outside the pulse level's range " + Number(lo) +
                                           " to " + Number(hi));
    }
  }
  return true;
}

// Undoes for the lease's host, whatever way the frame ends, what refers to this frame.
class FrameScope {
 public:
  explicit FrameScope(HostPool::Lease& lease) : lease_(lease) {}
  ~FrameScope() {
    lease_.threads().SetBeforeTask(nullptr);
    lease_.host().ClearValues();
    lease_.host().RequestAbort(false);
  }

 private:
  HostPool::Lease& lease_;
};

}  // namespace

OfxStatus Render(OfxImageEffectHandle effect, OfxPropertySetHandle in_args) {
  Instance& instance = InstanceOf(effect);
  const PropertySet args(in_args);
  const OfxTime time = args.GetDouble(kOfxPropTime);
  const auto w = args.GetInts<4>(kOfxImageEffectPropRenderWindow);
  const OfxRectI window{w[0], w[1], w[2], w[3]};
  const auto scale = args.GetDoubles<2>(kOfxImageEffectPropRenderScale);
  const bool draft = args.FindInt(kOfxImageEffectPropRenderQualityDraft).value_or(0) != 0;

  ClipImage output;
  Check(ClipImage::Fetch(instance.output, time, output), "clipGetImage of the output");

  // A source the host cannot give renders a transparent frame, as the API advises.
  if (!ClipProperties(instance.source).GetInt(kOfxImageClipPropConnected)) {
    ClearOutput(window, output.view());
    if (!instance.told_no_source.exchange(true)) {
      Tell(effect, kOfxMessageWarning, "the source is not connected; the frame is transparent");
    }
    return kOfxStatOK;
  }
  ClipImage source;
  if (const OfxStatus status = ClipImage::Fetch(instance.source, time, source)) {
    ClearOutput(window, output.view());
    instance.frame_messages.Tell(effect, kOfxMessageWarning,
                                 "the host gave no image of the source at frame " + Number(time) +
                                     " (" + StatusName(status) + "); the frame is transparent");
    return kOfxStatOK;
  }
  if (source.view().depth != output.view().depth) {
    throw OfxFailure(kOfxStatErrImageFormat, "the source and the output differ in depth");
  }

  // The layer in pixels at the render scale and at full resolution (canonical x is pixels
  // times the pixel aspect ratio).
  const OfxRectD region = LayerRegion(instance, time);
  const double par =
      ClipProperties(instance.source).FindDouble(kOfxImagePropPixelAspectRatio).value_or(1.0);
  if (!(par > 0))
    throw OfxFailure(kOfxStatErrValue, "the source's pixel aspect ratio is " + Number(par));
  const double full_width = (region.x2 - region.x1) / par, full_height = region.y2 - region.y1;
  if (!(full_width * full_height <= kMaxLayerPixels)) {
    throw OfxFailure(kOfxStatErrUnsupported, "the source is " + Number(full_width) + " x " +
                                                 Number(full_height) +
                                                 " pixels, more than the effect renders (2^28)");
  }
  const OfxRectI layer = PixelRect(region, scale[0] / par, scale[1]);
  const OfxRectI full = PixelRect(region, 1.0 / par, 1.0);
  if (layer.x2 <= layer.x1 || layer.y2 <= layer.y1) {
    ClearOutput(window, output.view());
    return kOfxStatOK;
  }

  const hostsim::Ratio rate = FrameRate(instance);
  const double units = std::round(time * rate.den);  // the host's time units, den a frame
  if (!(std::fabs(units) <= INT32_MAX)) {
    throw OfxFailure(kOfxStatFailed,
                     "frame " + Number(time) + " lies beyond the effect's time range");
  }

  HostPool::Lease lease = instance.hosts.Take();
  FrameScope frame(lease);
  hostsim::Host& host = lease.host();
  hostsim::HostSettings& s = host.settings();
  s.time_scale = rate.num;
  s.time_step = static_cast<A_long>(rate.den);
  s.current_time = static_cast<A_long>(units);
  s.quality = draft ? PF_Quality_LO : PF_Quality_HI;
  s.downsample_x = DownsampleOf(scale[0]);
  s.downsample_y = DownsampleOf(scale[1]);
  hostsim::Ratio aspect{1, 1};
  hostsim::RatioNear(par, 10000, aspect);
  s.pixel_aspect = {static_cast<A_long>(aspect.num), aspect.den};
  s.layer_width = full.x2 - full.x1;
  s.layer_height = full.y2 - full.y1;

  // The controls at the frame's time; the centre from canonical coordinates (origin at
  // the bottom left) to the layer's full-resolution pixels (origin at its top left).
  const InstanceParams& p = instance.params;
  double cx = 0, cy = 0;
  Check(Suites().param->paramGetValueAtTime(p.center, time, &cx, &cy),
        "paramGetValueAtTime of center");
  host.SetPoint(PARAM_CENTER, cx / par - full.x1, full.y2 - cy);
  host.SetValue(PARAM_TIME_SPAN, ValueAt(p.span, time, "span"));
  host.SetValue(PARAM_AMPLITUDE, ValueAt(p.amplitude, time, "amplitude"));
  int bump = 0;
  Check(Suites().param->paramGetValueAtTime(p.bump, time, &bump), "paramGetValueAtTime of bump");
  host.SetValue(PARAM_BUMP_MAP, bump ? 1.0 : 0.0);
  PulseReads reads{p.pulse, rate};
  hostsim::Animated keys;
  if (PulseKeys(instance, time, keys)) {
    host.SetValue(PARAM_PULSE_LEVEL, keys);
  } else {
    host.SetValue(PARAM_PULSE_LEVEL, hostsim::Animated(PulseFromHost(reads)));
  }

  hostsim::World& input = lease.input();
  input.Remake(source.view().depth, layer.x2 - layer.x1, layer.y2 - layer.y1);
  input->pix_aspect_ratio = s.pixel_aspect;
  SourceIntoWorld(source.view(), layer, input, lease.threads());

  // The host's abort is watched between bands of rows, on the threads that run them.
  std::atomic<bool> stopped{false};
  lease.threads().SetBeforeTask([&] {
    if (!stopped.load(std::memory_order_relaxed) && Suites().effect->abort(effect)) {
      stopped.store(true);
      host.RequestAbort(true);
    }
  });
  host.RequestAbort(false);
  // The render window in layer coordinates at the render scale, y down.
  const PF_LRect request{window.x1 - layer.x1, layer.y2 - window.y2, window.x2 - layer.x1,
                         layer.y2 - window.y1};
  const PF_Err err = host.RenderSmart(input, lease.output(), &request);
  const std::vector<std::string> broken = host.TakeViolations();
  if (!broken.empty()) {
    throw OfxFailure(
        kOfxStatFailed,
        "the effect broke a rule of its host: " + broken.front() +
            (broken.size() > 1 ? " (and " + std::to_string(broken.size() - 1) + " more)" : ""));
  }
  if (reads.failure != kOfxStatOK) {
    throw OfxFailure(kOfxStatFailed, "paramGetValueAtTime of pulse at frame " +
                                         Number(reads.failed_at) + " failed (" +
                                         StatusName(reads.failure) + ")");
  }
  if (err == PF_Interrupt_CANCEL && stopped.load()) {
    Tell(effect, kOfxMessageLog, "the host stopped the frame at " + Number(time));
    lease.Keep();
    return kOfxStatFailed;
  }
  if (err)
    throw OfxFailure(kOfxStatFailed,
                     "the effect failed the frame (error " + std::to_string(err) + ")");

  WorldIntoOutput(lease.output(), layer, window, output.view(), lease.threads());
  lease.Keep();
  instance.frame_messages.Clear(effect);
  return kOfxStatOK;
}

}  // namespace undulor_ofx

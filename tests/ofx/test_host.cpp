#include "test_host.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>

#include "openfx/api/ofx_memory.h"

namespace ofx_test {

namespace {

TestHost* g_host = nullptr;

// The action running on this thread, for the checks that belong to one.
struct Call {
  int id = 0;
  const char* action = nullptr;
  Effect* effect = nullptr;
  // In a render: the frame.
  bool render = false;
  double time = 0;
  double scale = 1;
  OfxRectI window{};
  Frame* frame = nullptr;
};
thread_local Call* t_call = nullptr;
std::atomic<int> g_next_call{1};

bool SameTime(double a, double b) { return std::fabs(a - b) < 1e-9; }

std::string DepthName(hostsim::Depth d) {
  switch (d) {
    case hostsim::Depth::k8:
      return kOfxBitDepthByte;
    case hostsim::Depth::k16:
      return kOfxBitDepthShort;
    case hostsim::Depth::kFloat:
      return kOfxBitDepthFloat;
  }
  return kOfxBitDepthNone;
}

// ---- The property sets of each kind of object, as the API gives them --------------------

void HostProperties(PropertySet& p) {
  p.String(kOfxPropType, {kOfxTypeImageEffectHost});
  p.String(kOfxPropName, {"org.undulor.StrictTestHost"});
  p.String(kOfxPropLabel, {"Undulor's strict test host"});
  p.Int(kOfxPropAPIVersion, {1, 5});
  p.Int(kOfxPropVersion, {1, 0, 0});
  p.String(kOfxPropVersionLabel, {"1.0"});
  p.Int(kOfxImageEffectHostPropIsBackground, {1});
  p.Int(kOfxImageEffectPropSupportsOverlays, {0});
  p.Int(kOfxImageEffectPropSupportsMultiResolution, {1});
  p.Int(kOfxImageEffectPropSupportsTiles, {1});
  p.Int(kOfxImageEffectPropTemporalClipAccess, {1});
  p.String(kOfxImageEffectPropSupportedComponents,
           {kOfxImageComponentRGBA, kOfxImageComponentAlpha});
  p.String(kOfxImageEffectPropSupportedContexts,
           {kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral});
  p.String(kOfxImageEffectPropSupportedPixelDepths,
           {kOfxBitDepthByte, kOfxBitDepthShort, kOfxBitDepthFloat});
  p.Int(kOfxImageEffectPropSupportsMultipleClipDepths, {0});
  p.Int(kOfxImageEffectPropSupportsMultipleClipPARs, {0});
  p.Int(kOfxImageEffectPropSetableFrameRate, {0});
  p.Int(kOfxImageEffectPropSetableFielding, {0});
  p.Int(kOfxImageEffectInstancePropSequentialRender, {0});
  p.String(kOfxImageEffectHostPropNativeOrigin, {kOfxHostNativeOriginBottomLeft});
  p.Int(kOfxParamHostPropSupportsCustomInteract, {0});
  p.Int(kOfxParamHostPropSupportsStringAnimation, {0});
  p.Int(kOfxParamHostPropSupportsChoiceAnimation, {0});
  p.Int(kOfxParamHostPropSupportsBooleanAnimation, {1});
  p.Int(kOfxParamHostPropSupportsCustomAnimation, {0});
  p.Int(kOfxParamHostPropSupportsStrChoice, {0});
  p.Int(kOfxParamHostPropSupportsStrChoiceAnimation, {0});
  p.Int(kOfxParamHostPropMaxParameters, {-1});
  p.Int(kOfxParamHostPropMaxPages, {0});
  p.Int(kOfxParamHostPropPageRowColumnCount, {0, 0});
}

void EffectProperties(PropertySet& p, bool instance, const std::string& path) {
  const bool w = !instance;  // the plug-in writes its descriptor
  p.String(kOfxPropType, {instance ? kOfxTypeImageEffectInstance : kOfxTypeImageEffect});
  p.String(kOfxPropLabel, {""}, w);
  p.String(kOfxPropShortLabel, {""}, w);
  p.String(kOfxPropLongLabel, {""}, w);
  p.Int(kOfxPropVersion, {0}, w, 0);
  p.String(kOfxPropVersionLabel, {""}, w);
  p.String(kOfxPropPluginDescription, {""}, w);
  p.String(kOfxImageEffectPropSupportedContexts, {}, w, 0);
  p.String(kOfxImageEffectPluginPropGrouping, {""}, w);
  p.Int(kOfxImageEffectPluginPropSingleInstance, {0}, w);
  p.String(kOfxImageEffectPluginRenderThreadSafety, {kOfxImageEffectRenderInstanceSafe}, w);
  p.Int(kOfxImageEffectPluginPropHostFrameThreading, {1}, w);
  p.Pointer(kOfxImageEffectPluginPropOverlayInteractV1, nullptr, w);
  p.Int(kOfxImageEffectPropSupportsMultiResolution, {1}, w);
  p.Int(kOfxImageEffectPropSupportsTiles, {1}, true);
  p.Int(kOfxImageEffectPropTemporalClipAccess, {0}, w);
  p.String(kOfxImageEffectPropSupportedPixelDepths, {}, w, 0);
  p.Int(kOfxImageEffectPluginPropFieldRenderTwiceAlways, {1}, w);
  p.Int(kOfxImageEffectPropSupportsMultipleClipDepths, {0}, w);
  p.Int(kOfxImageEffectPropSupportsMultipleClipPARs, {0}, w);
  p.String(kOfxImageEffectPropClipPreferencesSlaveParam, {}, w, 0);
  p.String(kOfxPluginPropFilePath, {path});
  if (instance) {
    p.Pointer(kOfxPropInstanceData, nullptr, true);
    p.Int(kOfxPropIsInteractive, {0});
    p.Int(kOfxImageEffectInstancePropSequentialRender, {0}, true);
  }
}

void InstanceFacts(PropertySet& p, const std::string& context, const HostOptions& o, int w, int h) {
  p.String(kOfxImageEffectPropContext, {context});
  p.Double(kOfxImageEffectPropProjectSize, {double(w), double(h)});
  p.Double(kOfxImageEffectPropProjectOffset, {0, 0});
  p.Double(kOfxImageEffectPropProjectExtent, {double(w), double(h)});
  p.Double(kOfxImageEffectPropProjectPixelAspectRatio, {1.0});
  p.Double(kOfxImageEffectInstancePropEffectDuration, {1000});
  if (o.gives_frame_rate) p.Double(kOfxImageEffectPropFrameRate, {o.fps});
}

void ClipProperties(PropertySet& p, const std::string& name, bool instance) {
  const bool w = !instance;
  p.String(kOfxPropType, {kOfxTypeClip});
  p.String(kOfxPropName, {name});
  p.String(kOfxPropLabel, {name}, w);
  p.String(kOfxPropShortLabel, {name}, w);
  p.String(kOfxPropLongLabel, {name}, w);
  p.String(kOfxImageEffectPropSupportedComponents, {}, w, 0);
  p.Int(kOfxImageEffectPropTemporalClipAccess, {0}, w);
  p.Int(kOfxImageClipPropOptional, {0}, w);
  p.String(kOfxImageClipPropFieldExtraction, {kOfxImageFieldDoubled}, w);
  p.Int(kOfxImageClipPropIsMask, {0}, w);
  p.Int(kOfxImageEffectPropSupportsTiles, {1}, w);
}

void ClipInstanceFacts(PropertySet& p, hostsim::Depth depth, const HostOptions& o) {
  p.String(kOfxImageEffectPropPixelDepth, {DepthName(depth)});
  p.String(kOfxImageEffectPropComponents, {kOfxImageComponentRGBA});
  p.String(kOfxImageClipPropUnmappedPixelDepth, {DepthName(depth)});
  p.String(kOfxImageClipPropUnmappedComponents, {kOfxImageComponentRGBA});
  p.String(kOfxImageEffectPropPreMultiplication, {kOfxImageUnPreMultiplied});
  p.Double(kOfxImagePropPixelAspectRatio, {1.0});
  if (o.gives_frame_rate) {
    p.Double(kOfxImageEffectPropFrameRate, {o.fps});
    p.Double(kOfxImageEffectPropUnmappedFrameRate, {o.fps});
  }
  p.Double(kOfxImageEffectPropFrameRange, {0, 1000});
  p.Double(kOfxImageEffectPropUnmappedFrameRange, {0, 1000});
  p.String(kOfxImageClipPropFieldOrder, {kOfxImageFieldNone});
  p.Int(kOfxImageClipPropConnected, {0});
  p.Int(kOfxImageClipPropContinuousSamples, {0});
}

const std::set<std::string>& ParamTypes() {
  static const std::set<std::string> types = {
      kOfxParamTypeInteger,  kOfxParamTypeDouble,    kOfxParamTypeBoolean,   kOfxParamTypeChoice,
      kOfxParamTypeRGBA,     kOfxParamTypeRGB,       kOfxParamTypeDouble2D,  kOfxParamTypeInteger2D,
      kOfxParamTypeDouble3D, kOfxParamTypeInteger3D, kOfxParamTypeString,    kOfxParamTypeCustom,
      kOfxParamTypeGroup,    kOfxParamTypePage,      kOfxParamTypePushButton};
  return types;
}

int Dimensions(const std::string& type) {
  if (type == kOfxParamTypeDouble2D || type == kOfxParamTypeInteger2D) return 2;
  if (type == kOfxParamTypeDouble3D || type == kOfxParamTypeInteger3D || type == kOfxParamTypeRGB)
    return 3;
  if (type == kOfxParamTypeRGBA) return 4;
  return 1;
}

void ParamProperties(PropertySet& p, const std::string& type, const std::string& name,
                     bool instance) {
  const bool w = !instance;
  p.String(kOfxPropType, {instance ? kOfxTypeParameterInstance : kOfxTypeParameter});
  p.String(kOfxPropName, {name});
  p.String(kOfxPropLabel, {name}, w);
  p.String(kOfxPropShortLabel, {name}, w);
  p.String(kOfxPropLongLabel, {name}, w);
  p.String(kOfxParamPropType, {type});
  p.Int(kOfxParamPropSecret, {0}, true);
  p.String(kOfxParamPropHint, {""}, true);
  p.String(kOfxParamPropScriptName, {name}, w);
  p.String(kOfxParamPropParent, {""}, w);
  p.Int(kOfxParamPropEnabled, {1}, true);
  p.Pointer(kOfxParamPropDataPtr, nullptr, true);
  if (type == kOfxParamTypePage) {
    p.String(kOfxParamPropPageChild, {}, w, 0);
    return;
  }
  if (type == kOfxParamTypeGroup || type == kOfxParamTypePushButton) return;
  const bool animates = type != kOfxParamTypeString && type != kOfxParamTypeCustom;
  p.Int(kOfxParamPropAnimates, {animates ? 1 : 0}, w);
  p.Int(kOfxParamPropIsAnimating, {0});
  p.Int(kOfxParamPropIsAutoKeying, {0});
  p.Int(kOfxParamPropPersistant, {1}, w);
  p.Int(kOfxParamPropEvaluateOnChange, {1}, true);
  p.Int(kOfxParamPropPluginMayWrite, {0}, w);
  p.Int(kOfxParamPropCanUndo, {1}, w);
  p.String(kOfxParamPropCacheInvalidation, {kOfxParamInvalidateValueChange}, w);
  const int dims = Dimensions(type);
  if (type == kOfxParamTypeDouble || type == kOfxParamTypeDouble2D ||
      type == kOfxParamTypeDouble3D) {
    p.Double(kOfxParamPropDefault, std::vector<double>(size_t(dims), 0.0), w);
    p.Double(kOfxParamPropMin, std::vector<double>(size_t(dims), -1.7976931348623157e308), true);
    p.Double(kOfxParamPropMax, std::vector<double>(size_t(dims), 1.7976931348623157e308), true);
    p.Double(kOfxParamPropDisplayMin, std::vector<double>(size_t(dims), -1.7976931348623157e308),
             true);
    p.Double(kOfxParamPropDisplayMax, std::vector<double>(size_t(dims), 1.7976931348623157e308),
             true);
    p.Double(kOfxParamPropIncrement, {1.0}, true);
    p.Int(kOfxParamPropDigits, {2}, true);
    p.String(kOfxParamPropDoubleType, {kOfxParamDoubleTypePlain}, w);
    p.String(kOfxParamPropDefaultCoordinateSystem, {kOfxParamCoordinatesCanonical}, w);
    if (dims == 1) p.Int(kOfxParamPropShowTimeMarker, {0}, w);
    if (dims > 1) p.String(kOfxParamPropDimensionLabel, {"x", "y", "z"}, w, dims);
  } else if (type == kOfxParamTypeBoolean) {
    p.Int(kOfxParamPropDefault, {0}, w);
  } else if (type == kOfxParamTypeString) {
    p.String(kOfxParamPropDefault, {""}, w);
    p.String(kOfxParamPropStringMode, {kOfxParamStringIsSingleLine}, w);
    p.Int(kOfxParamPropStringFilePathExists, {1}, w);
  } else if (type == kOfxParamTypeInteger || type == kOfxParamTypeChoice) {
    p.Int(kOfxParamPropDefault, {0}, w);
  }
}

// Copies the descriptor's properties the plug-in wrote into the instance's.
void CopyWritten(const PropertySet& from, PropertySet& to, const std::vector<std::string>& names) {
  for (const std::string& n : names) {
    if (!from.Has(n) || !to.Has(n)) continue;
    try {
      const std::vector<double> d = from.Doubles(n);
      if (!d.empty()) to.Double(n, d);
    } catch (...) {
    }
    const std::vector<int> i = from.Ints(n);
    if (!i.empty()) to.Int(n, i);
    const std::vector<std::string> s = from.Strings(n);
    if (!s.empty()) to.String(n, s);
  }
}

// ---- Images --------------------------------------------------------------------------

struct Image {
  explicit Image(const std::string& what) : props(what) {}
  PropertySet props;
  std::vector<unsigned char> pixels;  // bottom row first, no padding
  // The pixels as the plug-in sees them, when the host lays its rows out otherwise.
  std::vector<unsigned char> laid_out;
  OutputImage facts;
  int call = 0;
  bool output = false;
  Frame* frame = nullptr;
};

std::map<const PropertySet*, std::unique_ptr<Image>>& Images() {
  static std::map<const PropertySet*, std::unique_ptr<Image>> images;
  return images;
}

size_t PixelBytes(hostsim::Depth d) { return hostsim::PixelSize(d); }

// Padding bytes, which the plug-in must leave as they are.
constexpr unsigned char kPadding = 0xA7;

// Rows of `tight` bytes, bottom first, laid out `stride` bytes apart in `out`, bottom
// first or top first; the padding filled with kPadding.
void LayOut(const std::vector<unsigned char>& pixels, size_t tight, size_t stride, bool top_down,
            std::vector<unsigned char>& out) {
  const size_t rows = tight ? pixels.size() / tight : 0;
  out.assign(rows * stride, kPadding);
  for (size_t r = 0; r < rows; ++r) {
    std::memcpy(out.data() + (top_down ? rows - 1 - r : r) * stride, pixels.data() + r * tight,
                tight);
  }
}

// The other way; false when a padding byte was written.
bool TakeBack(const std::vector<unsigned char>& laid_out, size_t tight, size_t stride,
              bool top_down, std::vector<unsigned char>& pixels) {
  const size_t rows = tight ? pixels.size() / tight : 0;
  bool untouched = true;
  for (size_t r = 0; r < rows; ++r) {
    const unsigned char* row = laid_out.data() + (top_down ? rows - 1 - r : r) * stride;
    std::memcpy(pixels.data() + r * tight, row, tight);
    for (size_t k = tight; k < stride; ++k) untouched = untouched && row[k] == kPadding;
  }
  return untouched;
}

// Sentinel the host fills an output with: a pixel left so was never written.
constexpr unsigned char kUnwritten = 0x5A;

void StoreChannel(unsigned char* p, hostsim::Depth depth, int c, float v) {
  switch (depth) {
    case hostsim::Depth::k8:
      p[c] = static_cast<unsigned char>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
      break;
    case hostsim::Depth::k16: {
      const auto s = static_cast<unsigned short>(std::lround(std::clamp(v, 0.0f, 1.0f) * 65535.0f));
      std::memcpy(p + 2 * c, &s, 2);
      break;
    }
    case hostsim::Depth::kFloat:
      std::memcpy(p + 4 * c, &v, 4);
      break;
  }
}

// The source's pixels in `bounds` (pixel coordinates at 1 / k of full resolution), each
// the average of the k x k pixels it stands for, premultiplied when asked; the picture's
// bottom left pixel at `origin` (full resolution).
void FillSource(const Picture& pic, OfxPointI origin, int k, const OfxRectI& bounds,
                hostsim::Depth depth, bool premultiplied, std::vector<unsigned char>& out) {
  const size_t px = PixelBytes(depth);
  const int w = bounds.x2 - bounds.x1;
  out.assign(size_t(w) * size_t(bounds.y2 - bounds.y1) * px, 0);
  for (int y = bounds.y1; y < bounds.y2; ++y) {
    for (int x = bounds.x1; x < bounds.x2; ++x) {
      float sum[4] = {0, 0, 0, 0};
      int n = 0;
      for (int yy = std::max(0, y * k - origin.y);
           yy < std::min(pic.height, (y + 1) * k - origin.y); ++yy) {
        for (int xx = std::max(0, x * k - origin.x);
             xx < std::min(pic.width, (x + 1) * k - origin.x); ++xx) {
          const float* s = pic.At(xx, yy);
          for (int c = 0; c < 4; ++c) sum[c] += s[c];
          ++n;
        }
      }
      if (n == 0) continue;
      float v[4];
      for (int c = 0; c < 4; ++c) v[c] = sum[c] / float(n);
      if (premultiplied) {
        for (int c = 0; c < 3; ++c) v[c] *= v[3];
      }
      unsigned char* p =
          out.data() + (size_t(y - bounds.y1) * size_t(w) + size_t(x - bounds.x1)) * px;
      for (int c = 0; c < 4; ++c) StoreChannel(p, depth, c, v[c]);
    }
  }
}

OfxRectI Intersect(const OfxRectI& a, const OfxRectI& b) {
  OfxRectI r{std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2),
             std::min(a.y2, b.y2)};
  if (r.x2 < r.x1) r.x2 = r.x1;
  if (r.y2 < r.y1) r.y2 = r.y1;
  return r;
}

OfxRectI ToPixels(const OfxRectD& r, double scale) {
  return {int(std::floor(r.x1 * scale + 1e-9)), int(std::floor(r.y1 * scale + 1e-9)),
          int(std::ceil(r.x2 * scale - 1e-9)), int(std::ceil(r.y2 * scale - 1e-9))};
}

bool Within(const OfxRectD& inner, const OfxRectD& outer) {
  return inner.x1 >= outer.x1 - 1e-9 && inner.y1 >= outer.y1 - 1e-9 &&
         inner.x2 <= outer.x2 + 1e-9 && inner.y2 <= outer.y2 + 1e-9;
}

OfxRectD SourceRoD(const Clip& source) {
  if (!source.props.GetInt(kOfxImageClipPropConnected)) return {0, 0, 0, 0};
  const OfxPointI o = source.origin;
  return {double(o.x), double(o.y), double(o.x + source.picture.width),
          double(o.y + source.picture.height)};
}

}  // namespace

// ---- The objects ---------------------------------------------------------------------

namespace {
std::mutex g_objects_mutex;
std::set<const void*> g_objects;  // effects, clips and params alive
void Register(const void* p) {
  std::lock_guard<std::mutex> lock(g_objects_mutex);
  g_objects.insert(p);
}
void Unregister(const void* p) {
  std::lock_guard<std::mutex> lock(g_objects_mutex);
  g_objects.erase(p);
}
template <class T>
T* Known(const void* handle, const char* call, const char* kind) {
  {
    std::lock_guard<std::mutex> lock(g_objects_mutex);
    if (handle && g_objects.count(handle)) return static_cast<T*>(const_cast<void*>(handle));
  }
  NoteViolation(std::string(call) + " of " + kind + " handle the host did not give out");
  return nullptr;
}
}  // namespace

Param::Param(Effect& o, std::string t, std::string n, bool instance)
    : owner(o),
      type(std::move(t)),
      name(std::move(n)),
      props((instance ? "the instance's parameter " : "the parameter ") + name) {
  ParamProperties(props, type, name, instance);
}

std::vector<double> Param::ReadTimes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return read_times_;
}

void Param::ClearReadTimes() {
  std::lock_guard<std::mutex> lock(mutex_);
  read_times_.clear();
}

Clip::Clip(Effect& o, std::string n, bool instance)
    : owner(o),
      name(std::move(n)),
      props((instance ? "the instance's clip " : "the clip ") + name) {
  ClipProperties(props, name, instance);
}

Effect::Effect(TestHost& h, std::string what, bool is_instance)
    : host(h), instance(is_instance), props(std::move(what)) {
  Register(this);
}

Effect::~Effect() {
  for (auto& c : clips) Unregister(c.second.get());
  for (auto& p : params) Unregister(p.get());
  Unregister(this);
}

Param* Effect::FindParam(const std::string& name) {
  for (auto& p : params) {
    if (p->name == name) return p.get();
  }
  return nullptr;
}

Clip* Effect::FindClip(const std::string& name) {
  const auto it = clips.find(name);
  return it == clips.end() ? nullptr : it->second.get();
}

float OutputImage::Unit(int x, int y, int c) const {
  const size_t px = hostsim::PixelSize(depth);
  const unsigned char* p =
      pixels.data() +
      (size_t(y - bounds.y1) * size_t(bounds.x2 - bounds.x1) + size_t(x - bounds.x1)) * px;
  switch (depth) {
    case hostsim::Depth::k8:
      return p[c] / 255.0f;
    case hostsim::Depth::k16: {
      unsigned short s;
      std::memcpy(&s, p + 2 * c, 2);
      return s / 65535.0f;
    }
    case hostsim::Depth::kFloat: {
      float f;
      std::memcpy(&f, p + 4 * c, 4);
      return f;
    }
  }
  return 0;
}

// ---- The suites ----------------------------------------------------------------------

struct HostSuiteImpl {
  static const void* FetchSuite(OfxPropertySetHandle host, const char* name, int version);
};

struct ImageSuiteImpl {
  static OfxStatus GetPropertySet(OfxImageEffectHandle e, OfxPropertySetHandle* props) {
    Effect* effect = Known<Effect>(e, "getPropertySet", "an effect");
    if (!effect) return kOfxStatErrBadHandle;
    if (!props) return kOfxStatErrBadHandle;
    *props = effect->props.handle();
    return kOfxStatOK;
  }
  static OfxStatus GetParamSet(OfxImageEffectHandle e, OfxParamSetHandle* set) {
    Effect* effect = Known<Effect>(e, "getParamSet", "an effect");
    if (!effect || !set) return kOfxStatErrBadHandle;
    *set = reinterpret_cast<OfxParamSetHandle>(effect);
    return kOfxStatOK;
  }
  static OfxStatus ClipDefine(OfxImageEffectHandle e, const char* name,
                              OfxPropertySetHandle* props) {
    Effect* effect = Known<Effect>(e, "clipDefine", "an effect");
    if (!effect || !name) return kOfxStatErrBadHandle;
    if (effect->instance || !t_call ||
        std::strcmp(t_call->action, kOfxImageEffectActionDescribeInContext) != 0) {
      NoteViolation(std::string("clipDefine of ") + name +
                    " outside the describe-in-context action");
      return kOfxStatErrUnsupported;
    }
    if (effect->clips.count(name)) {
      NoteViolation(std::string("clipDefine of ") + name + " twice");
      return kOfxStatErrExists;
    }
    auto clip = std::make_unique<Clip>(*effect, name, false);
    Register(clip.get());
    if (props) *props = clip->props.handle();
    effect->clips[name] = std::move(clip);
    return kOfxStatOK;
  }
  static OfxStatus ClipGetHandle(OfxImageEffectHandle e, const char* name, OfxImageClipHandle* clip,
                                 OfxPropertySetHandle* props) {
    Effect* effect = Known<Effect>(e, "clipGetHandle", "an effect");
    if (!effect || !name || !clip) return kOfxStatErrBadHandle;
    if (!effect->instance) {
      NoteViolation(std::string("clipGetHandle of ") + name + " on a descriptor");
      return kOfxStatErrBadHandle;
    }
    Clip* c = effect->FindClip(name);
    if (!c) {
      NoteViolation(std::string("clipGetHandle of ") + name +
                    ", a clip the plug-in did not define");
      return kOfxStatErrUnknown;
    }
    *clip = reinterpret_cast<OfxImageClipHandle>(c);
    if (props) *props = c->props.handle();
    return kOfxStatOK;
  }
  static OfxStatus ClipGetPropertySet(OfxImageClipHandle h, OfxPropertySetHandle* props) {
    Clip* clip = Known<Clip>(h, "clipGetPropertySet", "a clip");
    if (!clip || !props) return kOfxStatErrBadHandle;
    *props = clip->props.handle();
    return kOfxStatOK;
  }
  // A host that has no memory for the image says so; nothing is thrown into the plug-in.
  static OfxStatus ClipGetImage(OfxImageClipHandle h, OfxTime time, const OfxRectD* region,
                                OfxPropertySetHandle* handle) {
    try {
      return FetchImage(h, time, region, handle);
    } catch (const std::bad_alloc&) {
      return kOfxStatErrMemory;
    }
  }
  static OfxStatus FetchImage(OfxImageClipHandle h, OfxTime time, const OfxRectD* region,
                              OfxPropertySetHandle* handle);
  static OfxStatus ClipReleaseImage(OfxPropertySetHandle h);
  static OfxStatus ClipGetRoD(OfxImageClipHandle h, OfxTime, OfxRectD* bounds) {
    Clip* clip = Known<Clip>(h, "clipGetRegionOfDefinition", "a clip");
    if (!clip || !bounds) return kOfxStatErrBadHandle;
    Clip* source = clip->owner.FindClip(kOfxImageEffectSimpleSourceClipName);
    *bounds = source ? SourceRoD(*source) : OfxRectD{0, 0, 0, 0};
    if (source && source->infinite_region) {
      *bounds = {kOfxFlagInfiniteMin, kOfxFlagInfiniteMin, kOfxFlagInfiniteMax,
                 kOfxFlagInfiniteMax};
    }
    return kOfxStatOK;
  }
  static int Abort(OfxImageEffectHandle e) {
    Effect* effect = Known<Effect>(e, "abort", "an effect");
    if (!effect) return 0;
    const int n = ++effect->abort_calls;
    const int after = effect->abort_after_calls.load();
    return after >= 0 && n > after ? 1 : 0;
  }
  static OfxStatus Unsupported(const char* call) {
    NoteViolation(std::string(call) + ": the test host does not supply it");
    return kOfxStatErrUnsupported;
  }
  static OfxStatus MemAlloc(OfxImageEffectHandle, size_t, OfxImageMemoryHandle*) {
    return Unsupported("imageMemoryAlloc");
  }
  static OfxStatus MemFree(OfxImageMemoryHandle) { return Unsupported("imageMemoryFree"); }
  static OfxStatus MemLock(OfxImageMemoryHandle, void**) { return Unsupported("imageMemoryLock"); }
  static OfxStatus MemUnlock(OfxImageMemoryHandle) { return Unsupported("imageMemoryUnlock"); }
};

OfxStatus ImageSuiteImpl::FetchImage(OfxImageClipHandle h, OfxTime time, const OfxRectD* region,
                                     OfxPropertySetHandle* handle) {
  Clip* clip = Known<Clip>(h, "clipGetImage", "a clip");
  if (!clip || !handle) return kOfxStatErrBadHandle;
  Call* call = t_call;
  if (!call || !call->render || call->effect != &clip->owner) {
    NoteViolation("clipGetImage of " + clip->name + " outside a render of its instance");
    return kOfxStatFailed;
  }
  if (!SameTime(time, call->time)) {
    NoteViolation("clipGetImage of " + clip->name + " at frame " + std::to_string(time) +
                  " in a render of frame " + std::to_string(call->time) +
                  ", without temporal clip access");
    return kOfxStatFailed;
  }
  const bool output = clip->name == kOfxImageEffectOutputClipName;
  const hostsim::Depth depth =
      clip->props.GetString(kOfxImageEffectPropPixelDepth) == kOfxBitDepthByte ? hostsim::Depth::k8
      : clip->props.GetString(kOfxImageEffectPropPixelDepth) == kOfxBitDepthShort
          ? hostsim::Depth::k16
          : hostsim::Depth::kFloat;
  const bool premultiplied =
      clip->props.GetString(kOfxImageEffectPropPreMultiplication) == kOfxImagePreMultiplied;
  auto image = std::make_unique<Image>("the image of " + clip->name);
  OfxRectI bounds{};
  if (output) {
    bounds = call->window;
    image->pixels.assign(
        size_t(bounds.x2 - bounds.x1) * size_t(bounds.y2 - bounds.y1) * PixelBytes(depth),
        kUnwritten);
  } else {
    if (!clip->props.GetInt(kOfxImageClipPropConnected) || clip->fail_fetch) return kOfxStatFailed;
    const OfxRectD rod = SourceRoD(*clip);
    OfxRectD want = rod;
    {
      std::lock_guard<std::mutex> lock(clip->owner.frame_mutex);
      if (!clip->owner.source_roi) {
        NoteViolation(
            "clipGetImage of the source before the host asked for the regions of interest");
        return kOfxStatFailed;
      }
      want = *clip->owner.source_roi;
    }
    if (region) {
      if (!Within(*region, want)) {
        NoteViolation("clipGetImage of the source outside the region of interest the plug-in gave");
      }
      want = *region;
    }
    const int k = int(std::lround(1.0 / call->scale));
    bounds = Intersect(ToPixels(want, call->scale), ToPixels(rod, call->scale));
    FillSource(clip->picture, clip->origin, k, bounds, depth, premultiplied, image->pixels);
  }
  image->call = call->id;
  image->output = output;
  image->frame = call->frame;
  image->facts.bounds = bounds;
  image->facts.depth = depth;
  image->facts.premultiplied = premultiplied;
  PropertySet& p = image->props;
  p.String(kOfxPropType, {kOfxTypeImage});
  p.String(kOfxImageEffectPropPixelDepth, {DepthName(depth)});
  p.String(kOfxImageEffectPropComponents, {kOfxImageComponentRGBA});
  p.String(kOfxImageEffectPropPreMultiplication,
           {premultiplied ? kOfxImagePreMultiplied : kOfxImageUnPreMultiplied});
  p.Double(kOfxImageEffectPropRenderScale, {call->scale, call->scale});
  p.Double(kOfxImagePropPixelAspectRatio, {1.0});
  const HostOptions& o = TestHost::Current().options();
  const size_t tight = size_t(bounds.x2 - bounds.x1) * PixelBytes(depth);
  const size_t stride = tight + size_t(o.row_padding);
  unsigned char* data = image->pixels.empty() ? nullptr : image->pixels.data();
  long row_bytes = long(tight);
  if (data && (o.row_padding || o.rows_top_down)) {
    LayOut(image->pixels, tight, stride, o.rows_top_down, image->laid_out);
    const size_t rows = size_t(bounds.y2 - bounds.y1);
    // The data pointer is the bottom row's, wherever it lies.
    data = image->laid_out.data() + (o.rows_top_down ? (rows - 1) * stride : 0);
    row_bytes = o.rows_top_down ? -long(stride) : long(stride);
  }
  p.Pointer(kOfxImagePropData, data);
  p.Int(kOfxImagePropBounds, {bounds.x1, bounds.y1, bounds.x2, bounds.y2});
  const OfxRectI rod_px =
      ToPixels(SourceRoD(*clip->owner.FindClip(kOfxImageEffectSimpleSourceClipName)), call->scale);
  p.Int(kOfxImagePropRegionOfDefinition, {rod_px.x1, rod_px.y1, rod_px.x2, rod_px.y2});
  p.Int(kOfxImagePropRowBytes, {int(row_bytes)});
  p.String(kOfxImagePropField, {kOfxImageFieldNone});
  p.String(kOfxImagePropUniqueIdentifier, {clip->name + "@" + std::to_string(time)});
  *handle = p.handle();
  std::lock_guard<std::mutex> lock(TestHost::Current().mutex_);
  Images()[&image->props] = std::move(image);
  return kOfxStatOK;
}

OfxStatus ImageSuiteImpl::ClipReleaseImage(OfxPropertySetHandle h) {
  std::unique_ptr<Image> image;
  {
    std::lock_guard<std::mutex> lock(TestHost::Current().mutex_);
    auto it = Images().find(reinterpret_cast<const PropertySet*>(h));
    if (it == Images().end()) {
      NoteViolation(
          "clipReleaseImage of an image that is not held (released twice, or never fetched)");
      return kOfxStatErrBadHandle;
    }
    image = std::move(it->second);
    Images().erase(it);
  }
  if (!image->laid_out.empty()) {
    const HostOptions& o = TestHost::Current().options();
    const size_t tight =
        size_t(image->facts.bounds.x2 - image->facts.bounds.x1) * PixelBytes(image->facts.depth);
    if (!TakeBack(image->laid_out, tight, tight + size_t(o.row_padding), o.rows_top_down,
                  image->pixels)) {
      NoteViolation(image->props.what() + ": written in the padding between its rows");
    }
  }
  if (image->output && image->frame) {
    image->facts.pixels = std::move(image->pixels);
    image->frame->output = std::move(image->facts);
  }
  return kOfxStatOK;
}

struct ParamSuiteImpl {
  static Effect* SetOf(OfxParamSetHandle h, const char* call) {
    return Known<Effect>(h, call, "a parameter set");
  }

  static OfxStatus Define(OfxParamSetHandle h, const char* type, const char* name,
                          OfxPropertySetHandle* props) {
    Effect* effect = SetOf(h, "paramDefine");
    if (!effect || !type || !name) return kOfxStatErrBadHandle;
    if (effect->instance || !t_call ||
        std::strcmp(t_call->action, kOfxImageEffectActionDescribeInContext) != 0) {
      NoteViolation(std::string("paramDefine of ") + name +
                    " outside the describe-in-context action");
      return kOfxStatErrUnsupported;
    }
    if (!ParamTypes().count(type)) {
      NoteViolation(std::string("paramDefine of ") + name + " with the unknown type " + type);
      return kOfxStatErrUnknown;
    }
    if (effect->FindParam(name)) {
      NoteViolation(std::string("paramDefine of ") + name + " twice");
      return kOfxStatErrExists;
    }
    auto param = std::make_unique<Param>(*effect, type, name, false);
    Register(param.get());
    if (props) *props = param->props.handle();
    effect->params.push_back(std::move(param));
    return kOfxStatOK;
  }
  static OfxStatus GetHandle(OfxParamSetHandle h, const char* name, OfxParamHandle* param,
                             OfxPropertySetHandle* props) {
    Effect* effect = SetOf(h, "paramGetHandle");
    if (!effect || !name || !param) return kOfxStatErrBadHandle;
    Param* p = effect->FindParam(name);
    if (!p) {
      NoteViolation(std::string("paramGetHandle of ") + name +
                    ", a parameter the plug-in did not define");
      return kOfxStatErrUnknown;
    }
    *param = reinterpret_cast<OfxParamHandle>(p);
    if (props) *props = p->props.handle();
    return kOfxStatOK;
  }
  static OfxStatus SetGetPropertySet(OfxParamSetHandle h, OfxPropertySetHandle* props) {
    Effect* effect = SetOf(h, "paramSetGetPropertySet");
    if (!effect || !props) return kOfxStatErrBadHandle;
    *props = effect->props.handle();
    return kOfxStatOK;
  }
  static OfxStatus GetPropertySet(OfxParamHandle h, OfxPropertySetHandle* props) {
    Param* p = Known<Param>(h, "paramGetPropertySet", "a parameter");
    if (!p || !props) return kOfxStatErrBadHandle;
    *props = p->props.handle();
    return kOfxStatOK;
  }

  // The value at `frames` into the pointers the type takes.
  static OfxStatus Value(Param& p, double frames, va_list ap) {
    if (!p.owner.instance) {
      NoteViolation("the value of " + p.name + " asked of a descriptor");
      return kOfxStatErrBadHandle;
    }
    const double seconds = frames / p.owner.host.options().fps;
    if (p.type == kOfxParamTypeDouble || p.type == kOfxParamTypeDouble2D) {
      for (const hostsim::Animated& v : p.values) *va_arg(ap, double*) = v.At(seconds);
      return kOfxStatOK;
    }
    if (p.type == kOfxParamTypeBoolean) {
      *va_arg(ap, int*) = p.values.at(0).At(seconds) != 0.0 ? 1 : 0;
      return kOfxStatOK;
    }
    if (p.type == kOfxParamTypeString) {
      *va_arg(ap, const char**) = p.text.c_str();
      return kOfxStatOK;
    }
    NoteViolation("the value of " + p.name + ", a parameter of type " + p.type + " that has none");
    return kOfxStatErrBadHandle;
  }
  static OfxStatus GetValue(OfxParamHandle h, ...) {
    Param* p = Known<Param>(h, "paramGetValue", "a parameter");
    if (!p) return kOfxStatErrBadHandle;
    va_list ap;
    va_start(ap, h);
    const OfxStatus s = Value(*p, t_call && t_call->render ? t_call->time : 0.0, ap);
    va_end(ap);
    return s;
  }
  static OfxStatus GetValueAtTime(OfxParamHandle h, OfxTime time, ...) {
    Param* p = Known<Param>(h, "paramGetValueAtTime", "a parameter");
    if (!p) return kOfxStatErrBadHandle;
    {
      std::lock_guard<std::mutex> lock(p->mutex_);
      p->read_times_.push_back(time);
    }
    if (p->refuse_reads) return kOfxStatFailed;
    if (p->owner.host.options().ignores_param_time && t_call && t_call->render) time = t_call->time;
    va_list ap;
    va_start(ap, time);
    const OfxStatus s = Value(*p, time, ap);
    va_end(ap);
    return s;
  }
  static OfxStatus Unsupported(const char* call) { return ImageSuiteImpl::Unsupported(call); }
  static OfxStatus GetDerivative(OfxParamHandle, OfxTime, ...) {
    return Unsupported("paramGetDerivative");
  }
  static OfxStatus GetIntegral(OfxParamHandle, OfxTime, OfxTime, ...) {
    return Unsupported("paramGetIntegral");
  }
  static OfxStatus SetValue(OfxParamHandle, ...) { return Unsupported("paramSetValue"); }
  static OfxStatus SetValueAtTime(OfxParamHandle, OfxTime, ...) {
    return Unsupported("paramSetValueAtTime");
  }
  static OfxStatus GetNumKeys(OfxParamHandle, unsigned int*) {
    return Unsupported("paramGetNumKeys");
  }
  static OfxStatus GetKeyTime(OfxParamHandle, unsigned int, OfxTime*) {
    return Unsupported("paramGetKeyTime");
  }
  static OfxStatus GetKeyIndex(OfxParamHandle, OfxTime, int, int*) {
    return Unsupported("paramGetKeyIndex");
  }
  static OfxStatus DeleteKey(OfxParamHandle, OfxTime) { return Unsupported("paramDeleteKey"); }
  static OfxStatus DeleteAllKeys(OfxParamHandle) { return Unsupported("paramDeleteAllKeys"); }
  static OfxStatus Copy(OfxParamHandle, OfxParamHandle, OfxTime, const OfxRangeD*) {
    return Unsupported("paramCopy");
  }
  static OfxStatus EditBegin(OfxParamSetHandle, const char*) {
    return Unsupported("paramEditBegin");
  }
  static OfxStatus EditEnd(OfxParamSetHandle) { return Unsupported("paramEditEnd"); }
};

struct ThreadSuiteImpl {
  static thread_local bool spawned;
  static thread_local unsigned index;

  static OfxStatus MultiThread(OfxThreadFunctionV1 func, unsigned int n, void* arg) {
    TestHost& host = TestHost::Current();
    if (spawned) {
      NoteViolation("multiThread from one of its own threads");
      return kOfxStatErrExists;
    }
    if (!func || n == 0) return kOfxStatErrBadHandle;
    ++host.multi_thread_calls_;
    int widest = host.widest_multi_thread_.load();
    while (int(n) > widest && !host.widest_multi_thread_.compare_exchange_weak(widest, int(n))) {
    }
    Call* call = t_call;
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < n; ++i) {
      threads.emplace_back([=] {
        spawned = true;
        index = i;
        t_call = call;  // the threads work for the action that started them
        func(i, n, arg);
      });
    }
    for (std::thread& t : threads) t.join();
    return kOfxStatOK;
  }
  static OfxStatus NumCPUs(unsigned int* n) {
    if (!n) return kOfxStatErrBadHandle;
    *n = TestHost::Current().options().cpus;
    return kOfxStatOK;
  }
  static OfxStatus Index(unsigned int* i) {
    if (!i) return kOfxStatErrBadHandle;
    *i = spawned ? index : 0;
    return kOfxStatOK;
  }
  static int IsSpawned() { return spawned ? 1 : 0; }
  static OfxStatus MutexCreate(OfxMutexHandle* m, int count) {
    if (!m) return kOfxStatErrBadHandle;
    auto* mutex = new std::recursive_mutex;
    for (int i = 0; i < count; ++i) mutex->lock();
    *m = reinterpret_cast<OfxMutexHandle>(mutex);
    return kOfxStatOK;
  }
  static std::recursive_mutex* M(OfxMutexHandle m) {
    return reinterpret_cast<std::recursive_mutex*>(m);
  }
  static OfxStatus MutexDestroy(const OfxMutexHandle m) {
    delete M(m);
    return kOfxStatOK;
  }
  static OfxStatus MutexLock(const OfxMutexHandle m) {
    M(m)->lock();
    return kOfxStatOK;
  }
  static OfxStatus MutexUnLock(const OfxMutexHandle m) {
    M(m)->unlock();
    return kOfxStatOK;
  }
  static OfxStatus MutexTryLock(const OfxMutexHandle m) {
    return M(m)->try_lock() ? kOfxStatOK : kOfxStatFailed;
  }
};
thread_local bool ThreadSuiteImpl::spawned = false;
thread_local unsigned ThreadSuiteImpl::index = 0;

namespace {

std::string Format(const char* format, va_list ap) {
  if (!format) return "";
  char buf[2048];
  std::vsnprintf(buf, sizeof buf, format, ap);
  return buf;
}

OfxStatus MemoryAlloc(void*, size_t bytes, void** data) {
  if (!data) return kOfxStatErrBadHandle;
  *data = std::malloc(bytes ? bytes : 1);
  return *data ? kOfxStatOK : kOfxStatErrMemory;
}

OfxStatus MemoryFree(void* data) {
  std::free(data);
  return kOfxStatOK;
}

}  // namespace

struct MessageSuiteImpl {
  static OfxStatus Post(const char* type, const std::string& text) {
    TestHost& host = TestHost::Current();
    std::lock_guard<std::mutex> lock(host.mutex_);
    host.messages_.push_back({type ? type : "", text});
    return kOfxStatOK;
  }
  static OfxStatus Message(void*, const char* type, const char*, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const std::string text = Format(format, ap);
    va_end(ap);
    return Post(type, text);
  }
  // Up on the instance until cleared (a node drawn in error): set again, it is replaced.
  static OfxStatus Persistent(void* handle, const char* type, const char*, const char* format,
                              ...) {
    Effect* effect = Known<Effect>(handle, "setPersistentMessage", "an effect");
    if (!effect || !effect->instance) return kOfxStatErrBadHandle;
    const std::string t = type ? type : "";
    if (t != kOfxMessageError && t != kOfxMessageWarning && t != kOfxMessageMessage) {
      NoteViolation("setPersistentMessage of the type \"" + t +
                    "\", not an error, warning or message");
      return kOfxStatErrValue;
    }
    va_list ap;
    va_start(ap, format);
    const std::string text = Format(format, ap);
    va_end(ap);
    TestHost& host = TestHost::Current();
    std::lock_guard<std::mutex> lock(host.mutex_);
    host.persistent_[effect] = {t, text};
    return kOfxStatOK;
  }
  static OfxStatus Clear(void* handle) {
    Effect* effect = Known<Effect>(handle, "clearPersistentMessage", "an effect");
    if (!effect || !effect->instance) return kOfxStatErrBadHandle;
    TestHost& host = TestHost::Current();
    std::lock_guard<std::mutex> lock(host.mutex_);
    host.persistent_.erase(effect);
    return kOfxStatOK;
  }
};

const void* HostSuiteImpl::FetchSuite(OfxPropertySetHandle host_props, const char* name,
                                      int version) {
  TestHost& host = TestHost::Current();
  if (host_props != host.host_props_.handle())
    NoteViolation("fetchSuite with another host's property set");
  if (!name) return nullptr;
  if (!host.loaded_) {
    NoteViolation(std::string("fetchSuite of ") + name + " before the load action");
    return nullptr;
  }
  static const OfxImageEffectSuiteV1 effect = {ImageSuiteImpl::GetPropertySet,
                                               ImageSuiteImpl::GetParamSet,
                                               ImageSuiteImpl::ClipDefine,
                                               ImageSuiteImpl::ClipGetHandle,
                                               ImageSuiteImpl::ClipGetPropertySet,
                                               ImageSuiteImpl::ClipGetImage,
                                               ImageSuiteImpl::ClipReleaseImage,
                                               ImageSuiteImpl::ClipGetRoD,
                                               ImageSuiteImpl::Abort,
                                               ImageSuiteImpl::MemAlloc,
                                               ImageSuiteImpl::MemFree,
                                               ImageSuiteImpl::MemLock,
                                               ImageSuiteImpl::MemUnlock};
  static const OfxParameterSuiteV1 param = {ParamSuiteImpl::Define,
                                            ParamSuiteImpl::GetHandle,
                                            ParamSuiteImpl::SetGetPropertySet,
                                            ParamSuiteImpl::GetPropertySet,
                                            ParamSuiteImpl::GetValue,
                                            ParamSuiteImpl::GetValueAtTime,
                                            ParamSuiteImpl::GetDerivative,
                                            ParamSuiteImpl::GetIntegral,
                                            ParamSuiteImpl::SetValue,
                                            ParamSuiteImpl::SetValueAtTime,
                                            ParamSuiteImpl::GetNumKeys,
                                            ParamSuiteImpl::GetKeyTime,
                                            ParamSuiteImpl::GetKeyIndex,
                                            ParamSuiteImpl::DeleteKey,
                                            ParamSuiteImpl::DeleteAllKeys,
                                            ParamSuiteImpl::Copy,
                                            ParamSuiteImpl::EditBegin,
                                            ParamSuiteImpl::EditEnd};
  static const OfxMultiThreadSuiteV1 threads = {
      ThreadSuiteImpl::MultiThread, ThreadSuiteImpl::NumCPUs,     ThreadSuiteImpl::Index,
      ThreadSuiteImpl::IsSpawned,   ThreadSuiteImpl::MutexCreate, ThreadSuiteImpl::MutexDestroy,
      ThreadSuiteImpl::MutexLock,   ThreadSuiteImpl::MutexUnLock, ThreadSuiteImpl::MutexTryLock};
  static const OfxMessageSuiteV1 message1 = {MessageSuiteImpl::Message};
  static const OfxMessageSuiteV2 message2 = {MessageSuiteImpl::Message,
                                             MessageSuiteImpl::Persistent, MessageSuiteImpl::Clear};
  static const OfxMemorySuiteV1 memory = {MemoryAlloc, MemoryFree};
  const std::string n = name;
  if (n == kOfxPropertySuite && version == 1) return PropertySet::Suite();
  if (n == kOfxImageEffectSuite && version == 1) return &effect;
  if (n == kOfxParameterSuite && version == 1) return &param;
  if (n == kOfxMultiThreadSuite && version == 1)
    return host.options_.multi_thread_suite ? &threads : nullptr;
  if (n == kOfxMessageSuite && version == 1)
    return host.options_.message_suite >= 1 ? &message1 : nullptr;
  if (n == kOfxMessageSuite && version == 2)
    return host.options_.message_suite >= 2 ? &message2 : nullptr;
  if (n == kOfxMemorySuite && version == 1) return &memory;
  return nullptr;
}

// ---- The host ------------------------------------------------------------------------

TestHost::TestHost(HostOptions options) : options_(options), host_props_("the host") {
  if (g_host) throw std::logic_error("one test host at a time");
  g_host = this;
  HostProperties(host_props_);
  ofx_host_.host = host_props_.handle();
  ofx_host_.fetchSuite = HostSuiteImpl::FetchSuite;
}

TestHost::~TestHost() {
  while (!instances_.empty()) DestroyInstance(*instances_.back());
  if (loaded_) Send(kOfxActionUnload, nullptr, nullptr, nullptr);
  contexts_.clear();
  descriptor_.reset();
  binary_.reset();
  g_host = nullptr;
}

TestHost& TestHost::Current() {
  if (!g_host) std::abort();  // a suite called with no host alive
  return *g_host;
}

OfxStatus TestHost::Send(const char* action, const void* handle, PropertySet* in_args,
                         PropertySet* out_args) {
  Call call;
  call.id = g_next_call++;
  call.action = action;
  call.effect = handle ? const_cast<Effect*>(static_cast<const Effect*>(handle)) : nullptr;
  if (t_call && t_call->render) call = *t_call, call.action = action;  // a render's own call
  Call* outer = t_call;
  t_call = &call;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    actions_.push_back(action);
  }
  const OfxStatus status = plugin_->mainEntry(action, handle, in_args ? in_args->handle() : nullptr,
                                              out_args ? out_args->handle() : nullptr);
  t_call = outer;
  // Every image the action fetched is released before it returns.
  std::vector<std::unique_ptr<Image>> left;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = Images().begin(); it != Images().end();) {
      if (it->second->call == call.id) {
        left.push_back(std::move(it->second));
        it = Images().erase(it);
      } else {
        ++it;
      }
    }
  }
  for (const auto& image : left)
    NoteViolation(std::string(action) + " returned holding " + image->props.what());
  return status;
}

void TestHost::Load(const std::string& path) {
  binary_ = std::make_unique<PluginBinary>(path);
  if (binary_->get_number_of_plugins() != 1)
    throw std::runtime_error(path + " does not hold one plug-in");
  plugin_ = binary_->get_plugin(0);
  if (!plugin_) throw std::runtime_error(path + ": OfxGetPlugin(0) is null");
  if (!plugin_->pluginApi || std::string(plugin_->pluginApi) != kOfxImageEffectPluginApi ||
      plugin_->apiVersion != kOfxImageEffectPluginApiVersion) {
    throw std::runtime_error(path + ": not an image effect of API version 1");
  }
  if (!plugin_->setHost || !plugin_->mainEntry)
    throw std::runtime_error(path + ": no setHost or mainEntry");
  plugin_->setHost(&ofx_host_);
  loaded_ = true;
  if (const OfxStatus s = Send(kOfxActionLoad, nullptr, nullptr, nullptr)) {
    loaded_ = false;
    throw std::runtime_error(path + ": the load action failed with " + std::to_string(s));
  }
  descriptor_ = std::make_unique<Effect>(*this, "the effect descriptor", false);
  EffectProperties(descriptor_->props, false, path);
  if (const OfxStatus s = Send(kOfxActionDescribe, descriptor_.get(), nullptr, nullptr)) {
    throw std::runtime_error(path + ": the describe action failed with " + std::to_string(s));
  }
}

OfxStatus TestHost::DescribeInContext(const std::string& context) {
  auto d = std::make_unique<Effect>(*this, "the " + context + " descriptor", false);
  EffectProperties(d->props, false, "");
  CopyWritten(descriptor_->props, d->props,
              {kOfxPropLabel, kOfxImageEffectPluginPropGrouping,
               kOfxImageEffectPropSupportedContexts, kOfxImageEffectPropSupportedPixelDepths,
               kOfxImageEffectPluginRenderThreadSafety, kOfxImageEffectPluginPropHostFrameThreading,
               kOfxImageEffectPropSupportsTiles, kOfxImageEffectPropSupportsMultiResolution});
  PropertySet in("the describe-in-context arguments");
  in.String(kOfxImageEffectPropContext, {context});
  const OfxStatus s = Send(kOfxImageEffectActionDescribeInContext, d.get(), &in, nullptr);
  contexts_[context] = std::move(d);
  return s;
}

Effect& TestHost::CreateInstance(const std::string& context, hostsim::Depth depth) {
  Effect& desc = *contexts_.at(context);
  auto inst = std::make_unique<Effect>(*this, "the " + context + " instance", true);
  EffectProperties(inst->props, true, "");
  InstanceFacts(inst->props, context, options_, 0, 0);
  for (const auto& [name, d] : desc.clips) {
    auto clip = std::make_unique<Clip>(*inst, name, true);
    CopyWritten(d->props, clip->props,
                {kOfxImageEffectPropSupportedComponents, kOfxImageEffectPropSupportsTiles,
                 kOfxImageClipPropOptional, kOfxImageEffectPropTemporalClipAccess});
    ClipInstanceFacts(clip->props, depth, options_);
    if (name == kOfxImageEffectOutputClipName) clip->props.Int(kOfxImageClipPropConnected, {1});
    Register(clip.get());
    inst->clips[name] = std::move(clip);
  }
  for (const auto& d : desc.params) {
    auto p = std::make_unique<Param>(*inst, d->type, d->name, true);
    if (d->type == kOfxParamTypeDouble || d->type == kOfxParamTypeDouble2D) {
      for (double v : d->props.Doubles(kOfxParamPropDefault)) p->values.emplace_back(v);
      p->props.String(kOfxParamPropDefaultCoordinateSystem,
                      d->props.Strings(kOfxParamPropDefaultCoordinateSystem));
      p->props.Double(kOfxParamPropDefault, d->props.Doubles(kOfxParamPropDefault));
    } else if (d->type == kOfxParamTypeBoolean) {
      p->values.emplace_back(double(d->props.GetInt(kOfxParamPropDefault)));
    } else if (d->type == kOfxParamTypeString) {
      p->text = d->props.GetString(kOfxParamPropDefault);
    }
    Register(p.get());
    inst->params.push_back(std::move(p));
  }
  Effect& made = *inst;
  instances_.push_back(std::move(inst));
  if (const OfxStatus s = Send(kOfxActionCreateInstance, &made, nullptr, nullptr)) {
    instances_.pop_back();
    throw std::runtime_error("the create-instance action failed with " + std::to_string(s));
  }
  return made;
}

void TestHost::DestroyInstance(Effect& instance) {
  Send(kOfxActionDestroyInstance, &instance, nullptr, nullptr);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    persistent_.erase(&instance);  // its messages go with it
  }
  for (auto it = instances_.begin(); it != instances_.end(); ++it) {
    if (it->get() == &instance) {
      instances_.erase(it);
      return;
    }
  }
}

void TestHost::Connect(Effect& instance, Picture picture, bool premultiplied) {
  Clip& source = *instance.clips.at(kOfxImageEffectSimpleSourceClipName);
  const int w = picture.width, h = picture.height;
  source.picture = std::move(picture);
  source.props.Int(kOfxImageClipPropConnected, {1});
  source.props.String(kOfxImageEffectPropPreMultiplication,
                      {premultiplied ? kOfxImagePreMultiplied : kOfxImageUnPreMultiplied});
  InstanceFacts(instance.props, instance.props.GetString(kOfxImageEffectPropContext), options_, w,
                h);
  // Defaults in normalised coordinates are fractions of the project.
  for (auto& p : instance.params) {
    if (p->props.Has(kOfxParamPropDefaultCoordinateSystem) &&
        p->props.GetString(kOfxParamPropDefaultCoordinateSystem) ==
            kOfxParamCoordinatesNormalised) {
      const std::vector<double> d = p->props.Doubles(kOfxParamPropDefault);
      p->values = {hostsim::Animated(d.at(0) * w), hostsim::Animated(d.at(1) * h)};
    }
  }
}

Frame TestHost::Render(Effect& instance, const FrameRequest& request) {
  Frame frame;
  Clip& source = *instance.clips.at(kOfxImageEffectSimpleSourceClipName);
  Clip& output = *instance.clips.at(kOfxImageEffectOutputClipName);
  const OfxRectD source_rod = SourceRoD(source);

  Call call;
  call.id = g_next_call++;
  call.effect = &instance;
  call.render = true;
  call.time = request.time;
  call.scale = request.scale;
  call.frame = &frame;
  Call* outer = t_call;
  t_call = &call;

  PropertySet prefs("the clip preferences' results");
  prefs.String(kOfxImageEffectPropPreMultiplication,
               {source.props.GetString(kOfxImageEffectPropPreMultiplication)}, true);
  prefs.Int(kOfxImageEffectFrameVarying, {0}, true);
  prefs.Int(kOfxImageClipPropContinuousSamples, {0}, true);
  prefs.Double(kOfxImageEffectPropFrameRate, {options_.fps}, true);
  prefs.String(kOfxImageClipPropFieldOrder, {kOfxImageFieldNone}, true);
  for (const char* clip : {kOfxImageEffectSimpleSourceClipName, kOfxImageEffectOutputClipName}) {
    const std::string c = clip;
    prefs.String("OfxImageClipPropComponents_" + c, {kOfxImageComponentRGBA}, true);
    prefs.String("OfxImageClipPropDepth_" + c,
                 {output.props.GetString(kOfxImageEffectPropPixelDepth)}, true);
    prefs.Double("OfxImageClipPropPAR_" + c, {1.0}, true);
  }
  OfxStatus s = Send(kOfxImageEffectActionGetClipPreferences, &instance, nullptr, &prefs);
  if (s != kOfxStatOK && s != kOfxStatReplyDefault) NoteViolation("getClipPreferences failed");
  output.props.String(kOfxImageEffectPropPreMultiplication,
                      {prefs.GetString(kOfxImageEffectPropPreMultiplication)});

  PropertySet rod_in("the region of definition's arguments"),
      rod_out("the region of definition's result");
  rod_in.Double(kOfxPropTime, {request.time});
  rod_in.Double(kOfxImageEffectPropRenderScale, {request.scale, request.scale});
  rod_out.Double(kOfxImageEffectPropRegionOfDefinition,
                 {source_rod.x1, source_rod.y1, source_rod.x2, source_rod.y2}, true);
  s = Send(kOfxImageEffectActionGetRegionOfDefinition, &instance, &rod_in, &rod_out);
  const std::vector<double> rod = rod_out.Doubles(kOfxImageEffectPropRegionOfDefinition);
  frame.rod = {rod[0], rod[1], rod[2], rod[3]};
  if (s != kOfxStatOK && s != kOfxStatReplyDefault) NoteViolation("getRegionOfDefinition failed");

  // An infinite region is rendered where the source has pixels.
  OfxRectD finite = frame.rod;
  if (source.infinite_region) finite = source_rod;
  const OfxRectI whole = ToPixels(finite, request.scale);
  call.window = request.window.value_or(whole);
  const OfxRectD window_canonical{call.window.x1 / request.scale, call.window.y1 / request.scale,
                                  call.window.x2 / request.scale, call.window.y2 / request.scale};
  PropertySet roi_in("the regions of interest's arguments"),
      roi_out("the regions of interest's result");
  roi_in.Double(kOfxPropTime, {request.time});
  roi_in.Double(kOfxImageEffectPropRenderScale, {request.scale, request.scale});
  roi_in.Double(kOfxImageEffectPropRegionOfInterest, {window_canonical.x1, window_canonical.y1,
                                                      window_canonical.x2, window_canonical.y2});
  const std::string roi_name =
      std::string("OfxImageClipPropRoI_") + kOfxImageEffectSimpleSourceClipName;
  roi_out.Double(
      roi_name,
      {window_canonical.x1, window_canonical.y1, window_canonical.x2, window_canonical.y2}, true);
  s = Send(kOfxImageEffectActionGetRegionsOfInterest, &instance, &roi_in, &roi_out);
  if (s != kOfxStatOK && s != kOfxStatReplyDefault) NoteViolation("getRegionsOfInterest failed");
  {
    const std::vector<double> roi = roi_out.Doubles(roi_name);
    std::lock_guard<std::mutex> lock(instance.frame_mutex);
    instance.source_roi = OfxRectD{roi[0], roi[1], roi[2], roi[3]};
  }

  PropertySet in("the render's arguments");
  in.Double(kOfxPropTime, {request.time});
  in.String(kOfxImageEffectPropFieldToRender, {kOfxImageFieldNone});
  in.Int(kOfxImageEffectPropRenderWindow,
         {call.window.x1, call.window.y1, call.window.x2, call.window.y2});
  in.Double(kOfxImageEffectPropRenderScale, {request.scale, request.scale});
  in.Int(kOfxImageEffectPropSequentialRenderStatus, {0});
  in.Int(kOfxImageEffectPropInteractiveRenderStatus, {0});
  in.Int(kOfxImageEffectPropRenderQualityDraft, {request.draft ? 1 : 0});
  frame.status = Send(kOfxImageEffectActionRender, &instance, &in, nullptr);
  t_call = outer;
  return frame;
}

std::vector<Message> TestHost::TakeMessages() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(messages_, {});
}

std::optional<Message> TestHost::PersistentMessage(Effect& instance) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = persistent_.find(&instance);
  if (it == persistent_.end()) return std::nullopt;
  return it->second;
}

size_t TestHost::LiveImages() {
  std::lock_guard<std::mutex> lock(mutex_);
  return Images().size();
}

std::vector<std::string> TestHost::Actions() {
  std::lock_guard<std::mutex> lock(mutex_);
  return actions_;
}

}  // namespace ofx_test

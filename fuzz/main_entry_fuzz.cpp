// Drives MainEntry through the stand-in host with whatever the input says: a few
// commands in any order, controls at and beyond the edges of their ranges, small worlds
// of any depth with padded rows, odd origins and extents, any downsampling, pixel aspect
// and time base, both qualities, the classic and the SmartFX path, and now and then one
// host failure. Besides the sanitizers, every command must leave nothing acquired or
// checked out, answer with a code the host can have caused, and leave out_data alone
// when it is not the effect's command.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "entry/main_entry.h"
#include "entry/param_table.h"
#include "host/suites.h"
#include "hostsim/host.h"
#include "hostsim/world_ops.h"

namespace {

using hostsim::Depth;
using hostsim::Host;
using hostsim::HostCall;
using hostsim::World;

constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();
constexpr uint32_t kMaxU32 = std::numeric_limits<uint32_t>::max();

// Small, so that each input runs in well under a millisecond or two.
constexpr int kMaxWorldSide = 24;
constexpr int kMaxCommands = 6;

// The code an injected failure returns, when the input does not choose one.
constexpr PF_Err kInjectedCode = 0x5A17;

template <class T, size_t N>
T Pick(FuzzedDataProvider& in, const T (&values)[N]) {
  return values[in.ConsumeIntegralInRange<size_t>(0, N - 1)];
}

// A 16.16 word for a fixed slider: one of its edges, just beyond them, the extremes of
// the word, or anything.
PF_Fixed SliderWord(FuzzedDataProvider& in, const ParamSpec& param) {
  const PF_Fixed edges[] = {
      param.valid_min,     param.valid_max,     param.slider_min, param.slider_max, param.dephault,
      param.valid_min - 1, param.valid_max + 1, 0,               1,               -1,
      kMin32,             kMax32,             0x1999,          FixedFromInt(1), FixedFromInt(-1)};
  if (in.ConsumeBool()) return Pick(in, edges);
  return in.ConsumeIntegral<PF_Fixed>();
}

// The stand-in host holds controls in their own units and rounds them to 16.16; a word
// divided by 65536 comes back exactly.
double FromWord(PF_Fixed word) { return word / 65536.0; }

hostsim::Animated SliderValue(FuzzedDataProvider& in, const ParamSpec& param) {
  const int keys = in.ConsumeIntegralInRange(0, 4);
  if (keys == 0) return FromWord(SliderWord(in, param));
  std::vector<hostsim::Key> list;
  for (int k = 0; k < keys; ++k) {
    const double t = in.ConsumeIntegralInRange(-600, 600) / 60.0;  // seconds
    list.push_back({t, FromWord(SliderWord(in, param)), in.ConsumeBool()});
  }
  return hostsim::Animated(std::move(list));
}

// A point in full-resolution layer pixels: inside, on the edge, far outside or anything.
double PointCoordinate(FuzzedDataProvider& in, A_long side) {
  const double edges[] = {0.0, side * 0.5, double(side), -double(side),
                          1e6, -1e6,       32767.0,      -32768.0};
  if (in.ConsumeBool()) return Pick(in, edges);
  return FromWord(in.ConsumeIntegral<PF_Fixed>());
}

PF_RationalScale ScaleRatio(FuzzedDataProvider& in) {
  const PF_RationalScale usual[] = {
      {1, 1}, {1, 2}, {1, 4},  {1, 8},      {10, 11},     {2, 1},      {0, 1},
      {1, 0}, {0, 0}, {-1, 1}, {kMax32, 1}, {1, kMaxU32}, {kMin32, 3}, {kMax32, kMaxU32}};
  if (in.ConsumeBool()) return Pick(in, usual);
  return {in.ConsumeIntegral<A_long>(), in.ConsumeIntegral<A_u_long>()};
}

World MakeWorld(FuzzedDataProvider& in, Depth depth, A_long w, A_long h) {
  World world(depth, w, h, 4 * in.ConsumeIntegralInRange<A_long>(0, 4));
  const int pattern = in.ConsumeIntegralInRange(0, 2);
  hostsim::FillWorld(world, [&](A_long x, A_long y) {
    if (pattern == 0) return hostsim::Ramp(x, y, w, h);
    if (pattern == 1) return hostsim::Checker(x, y, 2);
    return PF_PixelFloat{0.0f, 0.0f, 0.0f, 0.0f};
  });
  return world;
}

// An extent_hint inside, around or across the world.
void FuzzExtent(FuzzedDataProvider& in, World& world) {
  if (in.ConsumeBool()) return;  // the whole world, as the host makes it
  PF_Rect& r = world->extent_hint;
  r.left = in.ConsumeIntegralInRange<A_long>(-8, world.width() + 8);
  r.top = in.ConsumeIntegralInRange<A_long>(-8, world.height() + 8);
  r.right = in.ConsumeIntegralInRange<A_long>(-8, world.width() + 8);
  r.bottom = in.ConsumeIntegralInRange<A_long>(-8, world.height() + 8);
}

void FuzzOrigin(FuzzedDataProvider& in, World& world, bool extremes) {
  const A_long usual[] = {0, 1, -1, 7, -13, 1 << 20, -(1 << 20)};
  const A_long extreme[] = {kMin32, kMax32, kMin32 / 2, kMax32 / 2};
  if (in.ConsumeBool()) return;
  A_long xy[2];
  for (A_long& v : xy) v = extremes && in.ConsumeBool() ? Pick(in, extreme) : Pick(in, usual);
  world.SetOrigin(xy[0], xy[1]);
}

// One host failure, or none.
void FuzzFaults(FuzzedDataProvider& in, Host& host) {
  hostsim::Faults& f = host.faults();
  if (in.ConsumeIntegralInRange(0, 3) != 0) return;
  switch (in.ConsumeIntegralInRange(0, 9)) {
    case 0: {
      const auto call =
          static_cast<HostCall>(in.ConsumeIntegralInRange<size_t>(0, hostsim::kHostCallCount - 1));
      const PF_Err codes[] = {kInjectedCode,
                              1,
                              PF_Err_OUT_OF_MEMORY,
                              PF_Err_INVALID_INDEX,
                              PF_Err_BAD_CALLBACK_PARAM,
                              PF_Interrupt_CANCEL};
      const uint64_t n = in.ConsumeIntegralInRange<uint64_t>(1, 64);
      const PF_Err code = Pick(in, codes);
      if (in.ConsumeBool()) {
        f.FailNth(call, n, code);
      } else {
        f.FailFrom(call, n, code);
      }
      break;
    }
    case 1:
    case 2: {
      const char* suites[] = {kPFWorldSuite,      kPFHandleSuite,        kPFSampling8Suite,
                              kPFSampling16Suite, kPFSamplingFloatSuite, kPFIterateFloatSuite};
      const char* name = Pick(in, suites);
      if (in.ConsumeBool()) {
        f.WithholdSuite(name);
      } else {
        f.NullSuite(name);
      }
      break;
    }
    case 3:
      f.null_basic_suite = true;
      break;
    case 4:
      f.pixel_format_unknown = true;
      break;
    case 5:
    case 6:
      f.null_handle = true;
      break;
    case 7:
      f.null_layer_pixels = true;
      break;
    case 8:
      f.null_output = true;
      break;
    default:
      break;
  }
}

// Codes a render command may return: success, out of memory, the effect's 516, or one
// the host gave it (the stand-in host's own, or an injected one).
bool PlausibleRenderCode(PF_Err err) {
  return err == PF_Err_NONE || err == PF_Err_OUT_OF_MEMORY || err == 1 ||
         (err >= PF_Err_INTERNAL_STRUCT_DAMAGED && err <= PF_Interrupt_CANCEL) ||
         err == kInjectedCode;
}

// Nothing the effect acquired outlives the command.
void CheckNothingHeld(Host& host) {
  FUZZ_CHECK(host.TotalHeldSuites() == 0);
  FUZZ_CHECK(host.StrayReleases() == 0);
  FUZZ_CHECK(host.OpenCheckouts() == 0);
}

void SendAbout(FuzzedDataProvider& in, Host& host) {
  // The host's message buffer, with whatever bytes it held, terminated or not.
  const std::string old = in.ConsumeRandomLengthString(sizeof(PF_OutData::return_msg));
  PF_OutData& out = host.out_data();
  std::memset(out.return_msg, 0, sizeof out.return_msg);
  std::memcpy(out.return_msg, old.data(), old.size());
  FUZZ_CHECK(host.Send(PF_Cmd_ABOUT) == PF_Err_NONE);
  FUZZ_CHECK(std::memchr(out.return_msg, '\0', sizeof out.return_msg) != nullptr);
}

void SendOther(Host& host, PF_Cmd cmd) {
  PF_OutData& out = host.out_data();
  PF_OutData before;
  std::memcpy(&before, &out, sizeof out);
  FUZZ_CHECK(host.Send(cmd) == PF_Err_NONE);
  FUZZ_CHECK(std::memcmp(&before, &out, sizeof out) == 0);
}

struct Layer {
  Depth depth;
  A_long w, h;
};

// As a host without SmartFX, which never has float worlds.
void RenderClassic(FuzzedDataProvider& in, Host& host, const Layer& layer) {
  if (layer.depth == Depth::kFloat) return;
  host.settings().smart_fx = false;
  World input = MakeWorld(in, layer.depth, layer.w, layer.h);
  const bool same_size = in.ConsumeBool();
  World output = MakeWorld(
      in, layer.depth, same_size ? layer.w : in.ConsumeIntegralInRange<A_long>(0, kMaxWorldSide),
      same_size ? layer.h : in.ConsumeIntegralInRange<A_long>(0, kMaxWorldSide));
  FuzzExtent(in, input);
  FuzzExtent(in, output);
  FuzzOrigin(in, input, true);
  FuzzOrigin(in, output, true);
  const PF_Err err = host.RenderClassic(input, output);
  FUZZ_CHECK(PlausibleRenderCode(err));
}

// As a host with SmartFX, which sends SmartFX commands to an effect that declared it.
void RenderSmart(FuzzedDataProvider& in, Host& host, const Layer& layer) {
  if (!(host.effect_out_flags2() & PF_OutFlag2_SUPPORTS_SMART_RENDER)) return;
  host.settings().smart_fx = true;
  World input = MakeWorld(in, layer.depth, layer.w, layer.h);
  FuzzExtent(in, input);
  FuzzOrigin(in, input, false);
  PF_LRect request;
  const bool whole = in.ConsumeBool();
  if (!whole) {
    request.left = in.ConsumeIntegralInRange<A_long>(-40, 64);
    request.top = in.ConsumeIntegralInRange<A_long>(-40, 64);
    request.right = in.ConsumeIntegralInRange<A_long>(-40, 64);
    request.bottom = in.ConsumeIntegralInRange<A_long>(-40, 64);
  }
  World output;
  const PF_Err err = host.RenderSmart(input, output, whole ? nullptr : &request);
  FUZZ_CHECK(PlausibleRenderCode(err));
}

void SetControls(FuzzedDataProvider& in, Host& host, const Layer& layer) {
  for (const ParamSpec& param : kParamTable) {
    if (in.ConsumeBool()) continue;  // the default
    switch (param.type) {
      case PF_Param_FIX_SLIDER:
        host.SetValue(param.id, SliderValue(in, param));
        break;
      case PF_Param_POINT: {
        const double x = PointCoordinate(in, layer.w);
        host.SetPoint(param.id, x, PointCoordinate(in, layer.h));
        break;
      }
      case PF_Param_CHECKBOX:
        host.SetValue(param.id, in.ConsumeBool() ? 1.0 : 0.0);
        break;
      default:
        break;
    }
  }
}

void SetFrame(FuzzedDataProvider& in, hostsim::HostSettings& s) {
  s.downsample_x = ScaleRatio(in);
  s.downsample_y = ScaleRatio(in);
  s.pixel_aspect = ScaleRatio(in);
  const A_u_long scales[] = {30, 24, 1, 0, 600, 24000, 30000, kMaxU32};
  s.time_scale = in.ConsumeBool() ? Pick(in, scales) : in.ConsumeIntegral<A_u_long>();
  const A_long times[] = {0, 45, -45, 1, kMax32, kMin32};
  s.current_time = in.ConsumeBool() ? Pick(in, times) : in.ConsumeIntegral<A_long>();
  s.time_step = in.ConsumeBool() ? 1 : in.ConsumeIntegral<A_long>();
  s.quality = in.ConsumeBool() ? PF_Quality_HI : PF_Quality_LO;
  // Both ways the effect reaches the host's services: a call a pixel, or the run suite.
  s.inline_suite = in.ConsumeBool();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const Depth depths[] = {Depth::k8, Depth::k16, Depth::kFloat};
  const Layer layer = {Pick(in, depths), in.ConsumeIntegralInRange<A_long>(0, kMaxWorldSide),
                       in.ConsumeIntegralInRange<A_long>(0, kMaxWorldSide)};

  hostsim::HostSettings settings;
  settings.threads = 1;  // reproducible: the same input fails the same pixel
  if (in.ConsumeBool()) {
    settings.layer_width = layer.w;
    settings.layer_height = layer.h;
  }
  SetFrame(in, settings);
  Host host(&MainEntry, settings);
  host.trace().enabled = false;  // the checks read the host's counts; the trace costs time

  // Mostly applied as a host applies an effect; now and then not set up at all.
  if (in.ConsumeIntegralInRange(0, 7) != 0) FUZZ_CHECK(host.Setup() == PF_Err_NONE);
  SetControls(in, host, layer);
  FuzzFaults(in, host);

  const int commands = in.ConsumeIntegralInRange(1, kMaxCommands);
  for (int i = 0; i < commands && in.remaining_bytes() > 0; ++i) {
    switch (in.ConsumeIntegralInRange(0, 5)) {
      case 0:
        SendAbout(in, host);
        break;
      case 1:
        host.GlobalSetup();
        break;
      case 2:
        host.ParamsSetup();
        break;
      case 3:
        RenderClassic(in, host, layer);
        break;
      case 4:
        RenderSmart(in, host, layer);
        break;
      default: {
        // Any other command number, the host's records as they stand.
        const PF_Cmd cmd = in.ConsumeIntegral<PF_Cmd>();
        const A_u_long u = static_cast<A_u_long>(cmd);
        if (u == PF_Cmd_RENDER) {
          RenderClassic(in, host, layer);
        } else if (u == PF_Cmd_SMART_PRE_RENDER || u == PF_Cmd_SMART_RENDER) {
          RenderSmart(in, host, layer);
        } else if (u == PF_Cmd_ABOUT) {
          SendAbout(in, host);
        } else if (u == PF_Cmd_GLOBAL_SETUP || u == PF_Cmd_PARAMS_SETUP) {
          host.Send(cmd);
        } else {
          SendOther(host, cmd);
        }
        break;
      }
    }
    CheckNothingHeld(host);
  }
  // No rule of the host's API broken, no handle left behind.
  const std::vector<std::string> broken = host.EndInstance();
  for (const std::string& b : broken) std::fprintf(stderr, "broken rule: %s\n", b.c_str());
  FUZZ_CHECK(broken.empty());
  return 0;
}

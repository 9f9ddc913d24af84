// What differs between the three pixel depths: the sampling suite and its functions'
// names, the iteration service, their counterparts in the stand-in host's run suite, and
// the profile's channel scale.
#pragma once

#include "host/run_suite.h"
#include "host/suite_cache.h"
#include "host/suites.h"
#include "render/fixed_math.h"
#include "render/pulse_profile.h"

// The iteration's progress runs over the area's rows.
inline A_long ProgressFinal(const PF_Rect* area) {
  return SaturateToInt32(static_cast<int64_t>(area->bottom) - area->top);
}

template <class Pixel>
struct DepthTraits;

template <>
struct DepthTraits<PF_Pixel8> {
  using RowFunc = HostsimRow8Func;
  static auto SubpixelRun(const HostsimRunSuite1& s) { return s.subpixel_sample_run8; }
  static auto AreaRun(const HostsimRunSuite1& s) { return s.area_sample_run8; }
  static auto IterateRows(const HostsimRunSuite1& s) { return s.iterate_rows8; }
  using SamplingSuite = PF_Sampling8Suite1;
  using PixelFunc = PF_IteratePixel8Func;
  static constexpr ProfileDepth kProfileDepth = ProfileDepth::k8;
  static auto Subpixel(const SamplingSuite& s) { return s.subpixel_sample; }
  static auto Area(const SamplingSuite& s) { return s.area_sample; }
  static PF_Err Iterate(PF_InData* in_data, const PF_Rect* area, void* refcon, PixelFunc fn,
                        PF_EffectWorld* dst) {
    return in_data->utils->iterate(in_data, 0, ProgressFinal(area), nullptr, area, refcon,
                                   fn, dst);
  }
};

template <>
struct DepthTraits<PF_Pixel16> {
  using RowFunc = HostsimRow16Func;
  static auto SubpixelRun(const HostsimRunSuite1& s) { return s.subpixel_sample_run16; }
  static auto AreaRun(const HostsimRunSuite1& s) { return s.area_sample_run16; }
  static auto IterateRows(const HostsimRunSuite1& s) { return s.iterate_rows16; }
  using SamplingSuite = PF_Sampling16Suite1;
  using PixelFunc = PF_IteratePixel16Func;
  static constexpr ProfileDepth kProfileDepth = ProfileDepth::k16;
  static auto Subpixel(const SamplingSuite& s) { return s.subpixel_sample16; }
  static auto Area(const SamplingSuite& s) { return s.area_sample16; }
  static PF_Err Iterate(PF_InData* in_data, const PF_Rect* area, void* refcon, PixelFunc fn,
                        PF_EffectWorld* dst) {
    return in_data->utils->iterate16(in_data, 0, ProgressFinal(area), nullptr, area, refcon,
                                     fn, dst);
  }
};

template <>
struct DepthTraits<PF_PixelFloat> {
  using RowFunc = HostsimRowFloatFunc;
  static auto SubpixelRun(const HostsimRunSuite1& s) { return s.subpixel_sample_run_float; }
  static auto AreaRun(const HostsimRunSuite1& s) { return s.area_sample_run_float; }
  static auto IterateRows(const HostsimRunSuite1& s) { return s.iterate_rows_float; }
  using SamplingSuite = PF_SamplingFloatSuite1;
  using PixelFunc = PF_IteratePixelFloatFunc;
  static constexpr ProfileDepth kProfileDepth = ProfileDepth::kFloat;
  static auto Subpixel(const SamplingSuite& s) { return s.subpixel_sample_float; }
  static auto Area(const SamplingSuite& s) { return s.area_sample_float; }
  // The float iterator lives in a suite of its own, held only while it runs.
  static PF_Err Iterate(PF_InData* in_data, const PF_Rect* area, void* refcon, PixelFunc fn,
                        PF_EffectWorld* dst) {
    SuiteCache iteration_suites(in_data->pica_basicP);
    return iteration_suites.Get<PF_iterateFloatSuite1>().iterate(
        in_data, 0, ProgressFinal(area), nullptr, area, refcon, fn, dst);
  }
};

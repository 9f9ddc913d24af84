// The effect's identity: names, version and the flags it reports to the host. The
// registration resource is generated from these same constants.
#pragma once

#include <cstdint>

#include "host/effect_types.h"

constexpr const char* kEffectName = "Undulor";
constexpr const char* kEffectMatchName = "Undulor";
constexpr const char* kEffectCategory = "$$$/AE/Effect/Category/Distort=Distort";
constexpr const char* kEntryPointName = "MainEntry";
constexpr const char* kProductFamily = "Orvane 1.8.2";
constexpr const char* kPlatformText = "Wintel x64";

constexpr int kMajorVersion = 1;
constexpr int kMinorVersion = 6;
constexpr int kBugVersion = 0;
constexpr int kStageVersion = 3;  // release
constexpr int kBuildVersion = 0;

// The host's packed version word: major in bits 19-21, minor 15-18, patch 11-14,
// stage 9-10, build 0-8.
constexpr uint32_t PackVersion(int major, int minor, int bug, int stage, int build) {
  return (static_cast<uint32_t>(major) << 19) | (static_cast<uint32_t>(minor) << 15) |
         (static_cast<uint32_t>(bug) << 11) | (static_cast<uint32_t>(stage) << 9) |
         static_cast<uint32_t>(build);
}

constexpr uint32_t EFFECT_VERSION =
    PackVersion(kMajorVersion, kMinorVersion, kBugVersion, kStageVersion, kBuildVersion);
static_assert(EFFECT_VERSION == 0x000B0600, "version word reads as 1.6 release");

// WIDE_TIME_INPUT: the pulse history is read at past times. NON_PARAM_VARY: the output
// changes with time alone. No thread-safety flag is declared.
constexpr uint32_t kGlobalOutFlags = PF_OutFlag_WIDE_TIME_INPUT | PF_OutFlag_NON_PARAM_VARY |
                                     PF_OutFlag_USE_OUTPUT_EXTENT | PF_OutFlag_DEEP_COLOR_AWARE;
constexpr uint32_t kGlobalOutFlags2 =
    PF_OutFlag2_SUPPORTS_SMART_RENDER | PF_OutFlag2_FLOAT_COLOR_AWARE;
static_assert(kGlobalOutFlags == 0x02000046);
static_assert(kGlobalOutFlags2 == 0x00001400);

// Registration resource: type, id and language the host looks the PiPL up by.
constexpr const char* kPiPLResourceType = "PIPL";
constexpr int kPiPLResourceId = 16000;
constexpr int kPiPLResourceLanguage = 0x0409;

// The one declaration of every control: type, label, ranges, defaults. Parameter setup,
// the stand-in host's tools and the tests all read it.
#pragma once

#include "effect/param_ids.h"
#include "host/effect_params.h"

constexpr PF_Fixed FixedFromInt(int v) { return static_cast<PF_Fixed>(v * 65536); }

struct ParamSpec {
  ParamId id;
  PF_ParamType type;
  const char* label;          // GBK; the checkbox's is its text, its name is empty
  PF_Fixed valid_min;         // fixed sliders
  PF_Fixed valid_max;
  PF_Fixed slider_min;
  PF_Fixed slider_max;
  PF_Fixed dephault;          // fixed slider default; checkbox: 0 or 1
  PF_Fixed x_dephault;        // point, percent of the layer
  PF_Fixed y_dephault;
  A_short precision;
};

// Labels as the host stores them, in the GBK code page.
inline constexpr char kLabelCenter[] = "\xD6\xD0\xD0\xC4";  // centre
inline constexpr char kLabelPulseLevel[] =                 // pulse level (animated)
    "\xC2\xF6\xB3\xE5\xB5\xE7\xC6\xBD\xA3\xA8\xB6\xAF\xBB\xAD\xA3\xA9";
inline constexpr char kLabelTimeSpan[] =  // time span (seconds)
    "\xCA\xB1\xBC\xE4\xBF\xE7\xB6\xC8\xA3\xA8\xC3\xEB\xA3\xA9";
inline constexpr char kLabelAmplitude[] = "\xD5\xF1\xB7\xF9";  // amplitude
inline constexpr char kLabelBumpMap[] =                       // render bump map (RGBA)
    "\xE4\xD6\xC8\xBE\xB0\xBC\xCD\xB9\xCC\xF9\xCD\xBC\xA3\xA8RGBA\xA3\xA9";

// Parameters 1 to 5 in the order they are declared; the input layer is the host's.
inline constexpr ParamSpec kParamTable[] = {
    {PARAM_CENTER, PF_Param_POINT, kLabelCenter, 0, 0, 0, 0, 0, FixedFromInt(50),
     FixedFromInt(50), 0},
    {PARAM_PULSE_LEVEL, PF_Param_FIX_SLIDER, kLabelPulseLevel, FixedFromInt(-10000),
     FixedFromInt(10000), FixedFromInt(-100), FixedFromInt(100), FixedFromInt(100), 0, 0, 1},
    // The slider starts a little under 0.1 (0x1999); the valid range reaches down to 0.
    {PARAM_TIME_SPAN, PF_Param_FIX_SLIDER, kLabelTimeSpan, 0, FixedFromInt(10), 0x1999,
     FixedFromInt(2), FixedFromInt(1), 0, 0, 2},
    {PARAM_AMPLITUDE, PF_Param_FIX_SLIDER, kLabelAmplitude, FixedFromInt(-10000),
     FixedFromInt(10000), 0, FixedFromInt(500), FixedFromInt(100), 0, 0, 1},
    {PARAM_BUMP_MAP, PF_Param_CHECKBOX, kLabelBumpMap, 0, 0, 0, 0, 0, 0, 0, 0},
};

constexpr int kDeclaredParamCount = sizeof(kParamTable) / sizeof(kParamTable[0]);
static_assert(kDeclaredParamCount + 1 == PARAM_COUNT, "every control but the input is declared");

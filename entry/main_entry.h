// The effect's one exported function.
#pragma once

#include "host/effect_records.h"

#if defined(_WIN32)
#define UNDULOR_EXPORT __declspec(dllexport)
#else
#define UNDULOR_EXPORT __attribute__((visibility("default")))
#endif

extern "C" UNDULOR_EXPORT PF_Err MainEntry(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                                           PF_ParamDef* params[], PF_LayerDef* output,
                                           void* extra);

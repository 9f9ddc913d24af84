// The effect's one exported function.
#pragma once

#include "host/effect_records.h"

// On Windows the module exports what its .def file lists (cmake/undulor.def), so that the
// plug-ins for other hosts, which link the effect in, do not export MainEntry as well.
#if defined(_WIN32)
#define UNDULOR_EXPORT
#else
#define UNDULOR_EXPORT __attribute__((visibility("default")))
#endif

extern "C" UNDULOR_EXPORT PF_Err MainEntry(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                                           PF_ParamDef* params[], PF_LayerDef* output,
                                           void* extra);

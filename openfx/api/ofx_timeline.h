/* The OpenFX time-line suite: the host's current time and its bounds. */
#ifndef UNDULOR_OPENFX_API_OFX_TIMELINE_H
#define UNDULOR_OPENFX_API_OFX_TIMELINE_H

#include "openfx/api/ofx_core.h"

#ifdef __cplusplus
extern "C" {
#endif

#define kOfxTimeLineSuite "OfxTimeLineSuite"

typedef struct OfxTimeLineSuiteV1 {
  OfxStatus (*getTime)(void* instance, double* time);
  OfxStatus (*gotoTime)(void* instance, double time);
  OfxStatus (*getTimeBounds)(void* instance, double* firstTime, double* lastTime);
} OfxTimeLineSuiteV1;

#ifdef __cplusplus
}
#endif

#endif

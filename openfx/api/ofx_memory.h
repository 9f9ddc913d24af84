/* The OpenFX memory suite: memory from the host's allocator. */
#ifndef UNDULOR_OPENFX_API_OFX_MEMORY_H
#define UNDULOR_OPENFX_API_OFX_MEMORY_H

#include "openfx/api/ofx_core.h"

#ifdef __cplusplus
extern "C" {
#endif

#define kOfxMemorySuite "OfxMemorySuite"

typedef struct OfxMemorySuiteV1 {
  OfxStatus (*memoryAlloc)(void* handle, size_t nBytes, void** allocatedData);
  OfxStatus (*memoryFree)(void* allocatedData);
} OfxMemorySuiteV1;

#ifdef __cplusplus
}
#endif

#endif

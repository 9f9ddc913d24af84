/* The OpenFX message suite: messages to the user, printf-formatted. */
#ifndef UNDULOR_OPENFX_API_OFX_MESSAGE_H
#define UNDULOR_OPENFX_API_OFX_MESSAGE_H

#include "openfx/api/ofx_core.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OfxMessageSuiteV1 {
  OfxStatus (*message)(void* handle, const char* messageType, const char* messageId,
                       const char* format, ...);
} OfxMessageSuiteV1;

/* Version 2 adds a message that stays on the effect until it is cleared. */
typedef struct OfxMessageSuiteV2 {
  OfxStatus (*message)(void* handle, const char* messageType, const char* messageId,
                       const char* format, ...);
  OfxStatus (*setPersistentMessage)(void* handle, const char* messageType, const char* messageId,
                                    const char* format, ...);
  OfxStatus (*clearPersistentMessage)(void* handle);
} OfxMessageSuiteV2;

/* The suite and the message types. */
#define kOfxMessageSuite "OfxMessageSuite"
#define kOfxMessageFatal "OfxMessageFatal"
#define kOfxMessageError "OfxMessageError"
#define kOfxMessageWarning "OfxMessageWarning"
#define kOfxMessageMessage "OfxMessageMessage"
#define kOfxMessageLog "OfxMessageLog"
#define kOfxMessageQuestion "OfxMessageQuestion"

#ifdef __cplusplus
}
#endif

#endif

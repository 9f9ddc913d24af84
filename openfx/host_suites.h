// The OpenFX host's suites the plug-in uses, fetched once when the host loads it. The
// property, image-effect and parameter suites are required; the threads and messages are
// used where the host has them.
#pragma once

#include "openfx/api/ofx_image_effect.h"
#include "openfx/api/ofx_message.h"
#include "openfx/api/ofx_multi_thread.h"
#include "openfx/api/ofx_param.h"
#include "openfx/api/ofx_property.h"

namespace undulor_ofx {

// The name and version each suite record is fetched with.
template <class Suite>
struct SuiteId;
template <>
struct SuiteId<OfxPropertySuiteV1> {
  static constexpr const char* name = kOfxPropertySuite;
  static constexpr int version = 1;
};
template <>
struct SuiteId<OfxImageEffectSuiteV1> {
  static constexpr const char* name = kOfxImageEffectSuite;
  static constexpr int version = 1;
};
template <>
struct SuiteId<OfxParameterSuiteV1> {
  static constexpr const char* name = kOfxParameterSuite;
  static constexpr int version = 1;
};
template <>
struct SuiteId<OfxMultiThreadSuiteV1> {
  static constexpr const char* name = kOfxMultiThreadSuite;
  static constexpr int version = 1;
};
template <>
struct SuiteId<OfxMessageSuiteV1> {
  static constexpr const char* name = kOfxMessageSuite;
  static constexpr int version = 1;
};
template <>
struct SuiteId<OfxMessageSuiteV2> {
  static constexpr const char* name = kOfxMessageSuite;
  static constexpr int version = 2;
};

// The record, or null when the host does not supply it.
template <class Suite>
const Suite* FetchSuite(const OfxHost& host) {
  return static_cast<const Suite*>(
      host.fetchSuite(host.host, SuiteId<Suite>::name, SuiteId<Suite>::version));
}

using MessageFunction = OfxStatus (*)(void* handle, const char* messageType, const char* messageId,
                                      const char* format, ...);

struct HostSuites {
  const OfxHost* host = nullptr;
  const OfxPropertySuiteV1* property = nullptr;
  const OfxImageEffectSuiteV1* effect = nullptr;
  const OfxParameterSuiteV1* param = nullptr;
  const OfxMultiThreadSuiteV1* threads = nullptr;
  // Version 2's message or version 1's, whichever the host has.
  MessageFunction message = nullptr;
  // Version 2's messages that stay on an instance until cleared; null with version 1.
  MessageFunction set_persistent = nullptr;
  OfxStatus (*clear_persistent)(void* handle) = nullptr;
};

// The process's host: set by the plug-in record's setHost, its suites filled in by the
// load action and cleared by unload. Read-only while instances exist.
HostSuites& Suites();

// At the load action. Throws an OfxFailure (kOfxStatErrMissingHostFeature) naming a
// required suite the host does not have.
void FetchSuites();
void ForgetSuites();

}  // namespace undulor_ofx

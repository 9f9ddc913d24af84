#include "openfx/host_suites.h"

#include "openfx/ofx_failure.h"

namespace undulor_ofx {

namespace {

template <class Suite>
const Suite* Required(const OfxHost& host) {
  const Suite* suite = FetchSuite<Suite>(host);
  if (!suite) {
    throw OfxFailure(kOfxStatErrMissingHostFeature, std::string("the host has no ") +
                                                        SuiteId<Suite>::name + " version " +
                                                        std::to_string(SuiteId<Suite>::version));
  }
  return suite;
}

}  // namespace

HostSuites& Suites() {
  static HostSuites suites;
  return suites;
}

void FetchSuites() {
  HostSuites& s = Suites();
  if (!s.host || !s.host->fetchSuite) {
    throw OfxFailure(kOfxStatErrMissingHostFeature, "the host did not give itself (setHost)");
  }
  const OfxHost& host = *s.host;
  s.property = Required<OfxPropertySuiteV1>(host);
  s.effect = Required<OfxImageEffectSuiteV1>(host);
  s.param = Required<OfxParameterSuiteV1>(host);
  s.threads = FetchSuite<OfxMultiThreadSuiteV1>(host);
  s.message = nullptr;
  s.set_persistent = nullptr;
  s.clear_persistent = nullptr;
  if (const auto* v2 = FetchSuite<OfxMessageSuiteV2>(host)) {
    s.message = v2->message;
    s.set_persistent = v2->setPersistentMessage;
    s.clear_persistent = v2->clearPersistentMessage;
  } else if (const auto* v1 = FetchSuite<OfxMessageSuiteV1>(host)) {
    s.message = v1->message;
  }
}

void ForgetSuites() {
  const OfxHost* host = Suites().host;
  Suites() = HostSuites{};
  Suites().host = host;
}

}  // namespace undulor_ofx

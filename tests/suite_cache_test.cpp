// The suite cache: acquired on first use, released together, failures thrown as 516.
#include "host/suite_cache.h"

#include "hostsim/host_state.h"
#include "test_support.h"

namespace {

using hostsim::HostCall;

struct CacheFixture : ::testing::Test {
  std::unique_ptr<hostsim::Host> host = undulor_test::MakeHost();
  hostsim::HostState& state = host->state();
  hostsim::CurrentHostScope scope{&state};
};

PF_Err ThrownBy(const std::function<void()>& f) {
  try {
    f();
  } catch (PF_Err err) {
    return err;
  }
  return PF_Err_NONE;
}

TEST(SuiteCache, NullBasicSuiteThrows516) {
  EXPECT_EQ(ThrownBy([] { SuiteCache cache(nullptr); }), PF_Err_BAD_CALLBACK_PARAM);
}

TEST_F(CacheFixture, AcquiresOncePerSlotAndReleasesEachOnce) {
  {
    SuiteCache cache(&state.basic);
    const auto* first = &cache.Get<PF_Sampling8Suite1>();
    EXPECT_EQ(&cache.Get<PF_Sampling8Suite1>(), first);
    cache.Get<PF_Sampling16Suite1>();
    EXPECT_EQ(host->faults().Count(HostCall::kAcquireSuite), 2u);
    EXPECT_EQ(host->TotalHeldSuites(), 2);
    cache.Release();
    EXPECT_EQ(host->TotalHeldSuites(), 0);
    cache.Release();  // nothing left to release
    EXPECT_EQ(host->faults().Count(HostCall::kReleaseSuite), 2u);
    cache.Get<PF_iterateFloatSuite1>();
  }  // the destructor releases what was acquired since
  EXPECT_EQ(host->TotalHeldSuites(), 0);
  EXPECT_EQ(host->StrayReleases(), 0);
}

TEST_F(CacheFixture, RefusedOrNullSuiteThrows516AndIsNotReleased) {
  host->faults().WithholdSuite(kPFSampling16Suite);
  host->faults().NullSuite(kPFSamplingFloatSuite);
  SuiteCache cache(&state.basic);
  EXPECT_EQ(ThrownBy([&] { cache.Get<PF_Sampling16Suite1>(); }), PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(ThrownBy([&] { cache.Get<PF_SamplingFloatSuite1>(); }), PF_Err_BAD_CALLBACK_PARAM);
  host->faults().FailNth(HostCall::kAcquireSuite, 1, 77);
  EXPECT_EQ(ThrownBy([&] { cache.Get<PF_Sampling8Suite1>(); }), PF_Err_BAD_CALLBACK_PARAM);
  cache.Release();
  EXPECT_EQ(host->faults().Count(HostCall::kReleaseSuite), 0u);
}

TEST_F(CacheFixture, ReleaseIgnoresTheHostsAnswers) {
  SuiteCache cache(&state.basic);
  cache.Get<PF_Sampling8Suite1>();
  cache.Get<PF_Sampling16Suite1>();
  host->faults().FailFrom(HostCall::kReleaseSuite, 1, 99);
  cache.Release();  // no throw, and both were asked for
  EXPECT_EQ(host->faults().Count(HostCall::kReleaseSuite), 2u);
}

}  // namespace

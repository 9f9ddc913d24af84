// The bundle as a strict host meets it: loaded by path, described, its parameters and
// clips declared as the effect declares its controls.
#include <gtest/gtest.h>

#include "test_host.h"

namespace {

using ofx_test::TestHost;

TEST(OfxBundle, LoadsDescribesAndCreatesAnInstance) {
  TestHost host;
  host.Load(UNDULOR_OFX_BINARY);
  ASSERT_EQ(host.DescribeInContext(kOfxImageEffectContextFilter), kOfxStatOK);
  ofx_test::Effect& inst = host.CreateInstance(kOfxImageEffectContextFilter);
  host.DestroyInstance(inst);
  EXPECT_EQ(ofx_test::TakeViolations(), std::vector<std::string>{});
}

}  // namespace

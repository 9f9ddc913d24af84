// The loadable module, loaded by path as a host loads it.
#include <gtest/gtest.h>

#include "hostsim/effect_module.h"
#include "hostsim/host.h"

namespace {

TEST(Module, LoadsByPathAndAnswersTheSetupCommands) {
  hostsim::EffectModule module;
  std::string error;
  ASSERT_TRUE(module.Load(UNDULOR_MODULE_PATH, "MainEntry", error)) << error;
  hostsim::Host host(module.entry());
  std::string about;
  ASSERT_EQ(host.About(&about), PF_Err_NONE);
  EXPECT_EQ(about.rfind("Orvane 1.8.2\rUndulor, v1.6  (Wintel x64)\r", 0), 0u);
  ASSERT_EQ(host.GlobalSetup(), PF_Err_NONE);
  EXPECT_EQ(host.effect_version(), 0x000B0600u);
  EXPECT_EQ(host.effect_out_flags(), 0x02000046);
  EXPECT_EQ(host.effect_out_flags2(), 0x00001400);
  ASSERT_EQ(host.ParamsSetup(), PF_Err_NONE);
  EXPECT_EQ(host.declarations().size(), 5u);
  EXPECT_EQ(host.out_data().num_params, 6);
}

TEST(Module, MissingModuleOrEntryIsAClearError) {
  hostsim::EffectModule module;
  std::string error;
  EXPECT_FALSE(module.Load("no/such/module.so", "MainEntry", error));
  EXPECT_NE(error.find("no/such/module.so"), std::string::npos);
  EXPECT_FALSE(module.Load(UNDULOR_MODULE_PATH, "NotThere", error));
  EXPECT_NE(error.find("NotThere"), std::string::npos);
}

}  // namespace

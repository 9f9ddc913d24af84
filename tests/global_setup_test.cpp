// GLOBAL_SETUP's version and flags.
#include "test_support.h"

namespace {

TEST(GlobalSetup, ReportsVersionAndOrsItsFlagsIn) {
  auto host = undulor_test::MakeHost();
  host->out_data().out_flags = 0x1000;   // a flag the host set before
  host->out_data().out_flags2 = 0x1;
  ASSERT_EQ(host->Send(PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
  const PF_OutData& out = host->out_data();
  EXPECT_EQ(out.my_version, 0x000B0600u);  // 1.6, release, build 0
  EXPECT_EQ(out.out_flags, 0x02000046 | 0x1000);
  EXPECT_EQ(out.out_flags2, 0x00001400 | 0x1);
  // 1.6: major in bits 19-21, minor in 15-18, stage 3 in bits 9-10.
  EXPECT_EQ((out.my_version >> 19) & 7u, 1u);
  EXPECT_EQ((out.my_version >> 15) & 15u, 6u);
  EXPECT_EQ((out.my_version >> 9) & 3u, 3u);
}

}  // namespace

// The about text, byte for byte.
#include <cstring>
#include <string>

#include "gbk.h"
#include "test_support.h"

namespace {

using undulor_test::Hex;
using undulor_test::MakeHost;
using undulor_test::Utf8ToGbk;

const std::string kHead = "Orvane 1.8.2\rUndulor, v1.6  (Wintel x64)\r";

std::string Sentence() {
  return Utf8ToGbk("自定义波纹形状失真,脉冲电平定义波形轮廓,必须设置动画.");
}

std::string AboutWith(const std::string& old_message) {
  auto host = MakeHost();
  std::snprintf(host->out_data().return_msg, sizeof host->out_data().return_msg, "%s",
                old_message.c_str());
  EXPECT_EQ(host->Send(PF_Cmd_ABOUT), PF_Err_NONE);
  return host->out_data().return_msg;
}

TEST(About, ThreeLinesEndingInTheGbkDescription) {
  ASSERT_EQ(Sentence().size(), 53u);  // the converter knows GBK
  const std::string text = AboutWith("");
  ASSERT_EQ(text.compare(0, kHead.size(), kHead), 0) << text;
  const std::string description = text.substr(kHead.size());
  EXPECT_EQ(description.find_first_of("\r\n"), std::string::npos);
  ASSERT_GT(description.size(), Sentence().size() + 1);
  // A credit, one blank, the sentence.
  const std::string tail = " " + Sentence();
  EXPECT_EQ(Hex(description.substr(description.size() - tail.size())), Hex(tail));
  EXPECT_NE(description[0], ' ');
}

TEST(About, OldMessageFollowsTheDescriptionAndTheWholeIsCutTo255) {
  const std::string bare = AboutWith("");
  struct Case {
    const char* name;
    std::string old;
  } cases[] = {
      {"short", "previous"},
      {"exactly filling", std::string(255 - bare.size(), 'x')},
      {"one over", std::string(256 - bare.size(), 'y')},
      {"long", std::string(250, 'z')},
  };
  for (const Case& c : cases) {
    const std::string expected = (bare + c.old).substr(0, 255);
    EXPECT_EQ(Hex(AboutWith(c.old)), Hex(expected)) << c.name;
  }
}

// A two-byte character across the 255th byte goes whole: the text ends before it.
TEST(About, TheCutKeepsTwoByteCharactersWhole) {
  const std::string bare = AboutWith("");
  const std::string zhong = Utf8ToGbk("中");
  ASSERT_EQ(zhong.size(), 2u);
  for (size_t pad : {254 - bare.size(), 253 - bare.size()}) {
    std::string old(pad, 'x');
    while (bare.size() + old.size() < 260) old += zhong;
    const std::string text = AboutWith(old);
    // The character starting at byte 254 would end past 255; one at 253 fits.
    const size_t expected = bare.size() + pad == 254 ? 254 : 255;
    EXPECT_EQ(text.size(), expected) << "pad " << pad;
    EXPECT_EQ(Hex(text), Hex((bare + old).substr(0, expected))) << "pad " << pad;
  }
}

// The host's old message is read no further than its buffer, terminated or not.
TEST(About, AnUnterminatedOldMessageIsReadToTheBuffersEnd) {
  auto host = MakeHost();
  PF_OutData& out = host->out_data();
  std::memset(out.return_msg, 'w', sizeof out.return_msg);
  ASSERT_EQ(host->Send(PF_Cmd_ABOUT), PF_Err_NONE);
  const std::string text = out.return_msg;
  const std::string bare = AboutWith("");
  EXPECT_EQ(Hex(text), Hex((bare + std::string(255, 'w')).substr(0, 255)));
}

}  // namespace

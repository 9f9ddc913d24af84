// The control values of the command line: constants, keyframes, holds, points, and the
// malformed texts a user will type.
#include "hostsim/keyframes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using hostsim::Animated;
using hostsim::Key;
using hostsim::ParseAnimated;
using hostsim::ParsePointAnimated;

struct Case {
  const char* text;
  bool ok;
  double constant;        // when ok and no keys
  std::vector<Key> keys;  // when ok
  const char* error;      // a part of the message when not ok
};

const Case kCases[] = {
    {"100", true, 100, {}, ""},
    {"-2.5", true, -2.5, {}, ""},
    {"+3", true, 3, {}, ""},
    {"1e2", true, 100, {}, ""},
    {"0:0", true, 0, {{0, 0, false}}, ""},
    {"0:0,0.5:100h,1:0", true, 0, {{0, 0, false}, {0.5, 100, true}, {1, 0, false}}, ""},
    {"1:5,0:2", false, 0, {}, "key 2 \"0:2\": its time 0 s is not after key 1's 1 s"},
    {"0:1,0.5:2,0.5:3", false, 0, {}, "key 3 \"0.5:3\": its time 0.5 s is not after key 2's 0.5 s"},
    {"-1:7h", true, 0, {{-1, 7, true}}, ""},
    {"", false, 0, {}, "no value"},
    {"abc", false, 0, {}, "\"abc\" is not a number"},
    {"100h", false, 0, {}, "\"100h\" is not a number"},
    {"nan", false, 0, {}, "not a number"},
    {"inf", false, 0, {}, "not a number"},
    {"1e999", false, 0, {}, "not a number"},
    {"0:", false, 0, {}, "key 1 \"0:\": a value is missing"},
    {":5", false, 0, {}, "key 1 \":5\": a time in seconds is missing"},
    {"0:0,0.5:", false, 0, {}, "key 2 \"0.5:\": a value is missing"},
    {"0:0,,1:2", false, 0, {}, "key 2 is empty"},
    {"0:0,", false, 0, {}, "key 2 is empty"},
    {"0:0,1", false, 0, {}, "key 2 \"1\": no ':'"},
    {"x:1", false, 0, {}, "\"x\" is not a number (time in seconds)"},
    {"0:1:2", false, 0, {}, "\"1:2\" is not a number"},
    {"0:1hh", false, 0, {}, "\"1h\" is not a number"},
    {"0:1;2", false, 0, {}, "one value expected"},
    {"0 : 1", false, 0, {}, "not a number"},
};

TEST(Keyframes, ParsesConstantsKeysAndHoldsAndNamesWhatIsWrong) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    Animated value(-999);
    std::string error;
    const bool ok = hostsim::ParseAnimated(c.text, value, error);
    ASSERT_EQ(ok, c.ok) << error;
    if (!ok) {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      continue;
    }
    ASSERT_EQ(value.keys().size(), c.keys.size());
    if (c.keys.empty()) {
      EXPECT_TRUE(value.IsConstant());
      EXPECT_EQ(value.At(0), c.constant);
    }
    for (size_t i = 0; i < c.keys.size(); ++i) {
      EXPECT_EQ(value.keys()[i].time, c.keys[i].time);
      EXPECT_EQ(value.keys()[i].value, c.keys[i].value);
      EXPECT_EQ(value.keys()[i].hold, c.keys[i].hold);
    }
  }
}

TEST(Keyframes, HoldKeyKeepsItsValueUntilTheNextKey) {
  Animated value;
  std::string error;
  ASSERT_TRUE(hostsim::ParseAnimated("0:0,0.5:100h,1:0", value, error));
  EXPECT_DOUBLE_EQ(value.At(0.25), 50);
  EXPECT_DOUBLE_EQ(value.At(0.75), 100);
  EXPECT_DOUBLE_EQ(value.At(1.5), 0);
}

struct PointCase {
  const char* text;
  bool ok;
  bool constant;
  std::vector<Key> x, y;  // a constant point as one key at 0
  const char* error;
};

const PointCase kPointCases[] = {
    {"10,20", true, true, {{0, 10, false}}, {{0, 20, false}}, ""},
    {"-5.5,1e3", true, true, {{0, -5.5, false}}, {{0, 1000, false}}, ""},
    {"0:10;20,1:30;40h", true, false, {{0, 10, false}, {1, 30, true}},
     {{0, 20, false}, {1, 40, true}}, ""},
    {"10", false, false, {}, {}, "\"10\" is not a point X,Y"},
    {"10,20,30", false, false, {}, {}, "not a point X,Y"},
    {"10,", false, false, {}, {}, "a Y is missing"},
    {"a,2", false, false, {}, {}, "\"a\" is not a number (X)"},
    {"0:10", false, false, {}, {}, "key 1 \"0:10\": a value X;Y expected"},
    {"0:10;20,1:5", false, false, {}, {}, "key 2 \"1:5\": a value X;Y expected"},
    {"0:10;", false, false, {}, {}, "a value is missing"},
};

TEST(Keyframes, PointsAreXYOrKeysOfXSemicolonY) {
  for (const PointCase& c : kPointCases) {
    SCOPED_TRACE(c.text);
    Animated x, y;
    std::string error;
    const bool ok = hostsim::ParsePointAnimated(c.text, x, y, error);
    ASSERT_EQ(ok, c.ok) << error;
    if (!ok) {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      continue;
    }
    ASSERT_EQ(x.IsConstant(), c.constant);
    ASSERT_EQ(y.IsConstant(), c.constant);
    if (c.constant) {
      EXPECT_EQ(x.At(0), c.x[0].value);
      EXPECT_EQ(y.At(0), c.y[0].value);
      continue;
    }
    ASSERT_EQ(x.keys().size(), c.x.size());
    ASSERT_EQ(y.keys().size(), c.y.size());
    for (size_t i = 0; i < c.x.size(); ++i) {
      EXPECT_EQ(x.keys()[i].value, c.x[i].value);
      EXPECT_EQ(y.keys()[i].value, c.y[i].value);
      EXPECT_EQ(x.keys()[i].hold, c.x[i].hold);
      EXPECT_EQ(y.keys()[i].time, c.y[i].time);
    }
  }
}

}  // namespace

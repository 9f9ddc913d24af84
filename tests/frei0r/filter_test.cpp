// The filter loaded by path and driven through frei0r's functions, as a host drives it:
// what it declares, each parameter's way to the effect's controls, time, the recorded
// history, and bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "expected_frames.h"
#include "filter_library.h"
#include "hostsim/keyframes.h"

namespace frei0r_test {
namespace {

constexpr unsigned kW = 64, kH = 48;

// The pulse keys most cases ripple by, and a time when rings of both edges are out.
constexpr const char kKeys[] = "0:0,0.2:100,0.4:0h";
constexpr double kTime = 0.36;

FrameSettings Keyed(A_long units) {
  FrameSettings s;
  s.width = kW;
  s.height = kH;
  s.units = units;
  s.pulse = hostsim::Animated({{0, 0}, {0.2, 100}, {0.4, 0, true}});
  s.span = 0.5;
  s.center_x = 0.3;
  s.center_y = 0.6;
  s.amplitude = 200;
  return s;
}

// Sets the keyed case's parameters.
void SetKeyed(FilterInstance& f) {
  f.Set("pulse_keys", kKeys);
  f.Set("span", 0.05);
  f.Set("center_x", 0.3);
  f.Set("center_y", 0.6);
  f.Set("amplitude", 0.4);
}

void ExpectFrame(const std::vector<uint32_t>& expected, const std::vector<uint32_t>& got,
                 const std::string& what) {
  const long at = FirstDifference(expected, got);
  EXPECT_EQ(at, -1) << what << ": first differing pixel " << at % long(kW) << ", " << at / long(kW);
}

TEST(Frei0rFilter, DeclaresAnRgbaFilterWithItsParametersInOrder) {
  f0r_plugin_info_t info{};
  Filter().get_plugin_info(&info);
  EXPECT_STREQ(info.name, "undulor");
  EXPECT_EQ(info.plugin_type, F0R_PLUGIN_TYPE_FILTER);
  EXPECT_EQ(info.color_model, F0R_COLOR_MODEL_RGBA8888);
  EXPECT_EQ(info.frei0r_version, 1);
  ASSERT_EQ(info.num_params, 9);

  struct Expected {
    const char* name;
    int type;
    double dephault;
  };
  const Expected params[] = {
      {"pulse_keys", F0R_PARAM_STRING, 0}, {"time_in_ms", F0R_PARAM_BOOL, 0},
      {"center_x", F0R_PARAM_DOUBLE, 0.5}, {"center_y", F0R_PARAM_DOUBLE, 0.5},
      {"span", F0R_PARAM_DOUBLE, 0.1},     {"amplitude", F0R_PARAM_DOUBLE, 0.2},
      {"bump", F0R_PARAM_BOOL, 0},         {"draft", F0R_PARAM_BOOL, 0},
      {"pulse", F0R_PARAM_DOUBLE, 1},
  };
  FilterInstance f(Filter(), kW, kH);
  for (int i = 0; i < info.num_params; ++i) {
    f0r_param_info_t p{};
    Filter().get_param_info(&p, i);
    EXPECT_STREQ(p.name, params[i].name) << i;
    EXPECT_EQ(p.type, params[i].type) << p.name;
    EXPECT_NE(p.explanation, nullptr) << p.name;
    if (p.type == F0R_PARAM_STRING) {
      EXPECT_EQ(f.GetString(p.name), "");
    } else {
      EXPECT_EQ(f.GetDouble(p.name), params[i].dephault) << p.name;
    }
  }
  // The host's string is copied: the filter's own comes back.
  f.Set("pulse_keys", "0:0,1:5");
  EXPECT_EQ(f.GetString("pulse_keys"), "0:0,1:5");
  f.Set("amplitude", 0.75);
  EXPECT_EQ(f.GetDouble("amplitude"), 0.75);
}

// Each parameter reaches its control in the effect's units, the time its 1000 units a
// second, quality and the bump map their switches.
TEST(Frei0rFilter, RendersWhatTheStandInHostRendersAtTheSameSettings) {
  struct Case {
    const char* name;
    std::map<std::string, double> params;  // beyond the keyed case's
    double time;
    void (*adjust)(FrameSettings&);
    unsigned width = kW, height = kH;
  };
  const Case cases[] = {
      {"best", {}, kTime, [](FrameSettings&) {}},
      {"draft", {{"draft", 1}}, kTime, [](FrameSettings& s) { s.draft = true; }},
      {"bump map", {{"bump", 0.5}}, kTime, [](FrameSettings& s) { s.bump = true; }},
      {"milliseconds", {{"time_in_ms", 1}}, kTime * 1000, [](FrameSettings&) {}},
      {"rounded down", {}, 0.3604, [](FrameSettings& s) { s.units = 360; }},
      {"rounded up", {}, 0.3606, [](FrameSettings& s) { s.units = 361; }},
      {"before time 0", {}, -0.1, [](FrameSettings& s) { s.units = -100; }},
      {"amplitude beyond 0 to 1",
       {{"amplitude", -0.2}},
       kTime,
       [](FrameSettings& s) { s.amplitude = -100; }},
      {"a bool under 0.5 is off", {{"bump", 0.49}}, kTime, [](FrameSettings&) {}},
      // Sizes frei0r asks hosts not to give, which editors' previews do give.
      {"an odd size", {}, kTime, [](FrameSettings&) {}, 61, 35},
      {"8 x 8, the smallest", {}, kTime, [](FrameSettings&) {}, 8, 8},
  };
  for (const Case& c : cases) {
    const std::vector<uint32_t> in = TestFrame(c.width, c.height);
    FilterInstance f(Filter(), c.width, c.height);
    SetKeyed(f);
    for (const auto& [name, value] : c.params) f.Set(name, value);
    FrameSettings s = Keyed(360);
    s.width = A_long(c.width);
    s.height = A_long(c.height);
    c.adjust(s);
    const std::vector<uint32_t> expected = ExpectedFrame(s, in);
    if (s.units > 0) {
      ASSERT_NE(FirstDifference(expected, in), -1) << c.name << ": no ripple to see";
    }
    ExpectFrame(expected, f.Update(c.time, in), c.name);
  }
}

TEST(Frei0rFilter, RendersInPlaceAndThroughUpdate2Alike) {
  const std::vector<uint32_t> in = TestFrame(kW, kH);
  const std::vector<uint32_t> expected = ExpectedFrame(Keyed(360), in);
  FilterInstance f(Filter(), kW, kH);
  SetKeyed(f);
  std::vector<uint32_t> frame = in;
  Filter().update(f.get(), kTime, frame.data(), frame.data());
  ExpectFrame(expected, frame, "in place");
  std::vector<uint32_t> out(in.size());
  Filter().update2(f.get(), kTime, in.data(), nullptr, nullptr, out.data());
  ExpectFrame(expected, out, "f0r_update2");
}

// Without keys, the pulse each frame brings is the history, held from frame to frame.
TEST(Frei0rFilter, RecordsTheLivePulseAsHeldKeys) {
  const double levels[] = {0.5, 0.5, 1.0, 1.0, 0.75, 0.25, 0.25, 0.5, 0.5, 0.5, 0.9, 0.5};
  const std::vector<uint32_t> in = TestFrame(kW, kH);
  FilterInstance f(Filter(), kW, kH);
  f.Set("span", 0.03);
  f.Set("amplitude", 0.6);
  std::vector<hostsim::Key> keys;
  for (int frame = 0; frame < 12; ++frame) {
    const double level = levels[frame] * 200 - 100;
    keys.push_back({frame * 0.04, level, true});
    f.Set("pulse", levels[frame]);
    FrameSettings s;
    s.width = kW;
    s.height = kH;
    s.units = frame * 40;
    s.span = 0.3;
    s.amplitude = 300;
    s.pulse = hostsim::Animated(keys);
    ExpectFrame(ExpectedFrame(s, in), f.Update(frame * 0.04, in), "frame " + std::to_string(frame));
  }
  // Back in time: the record starts afresh, the level of that frame alone.
  f.Set("pulse", 0.25);
  FrameSettings s;
  s.width = kW;
  s.height = kH;
  s.units = 200;
  s.span = 0.3;
  s.amplitude = 300;
  s.pulse = -50.0;
  ExpectFrame(ExpectedFrame(s, in), f.Update(0.2, in), "after the seek back");

  // Keys, once set, are the whole history: the live level is not looked at.
  SetKeyed(f);
  f.Set("pulse", 0.0);
  ExpectFrame(ExpectedFrame(Keyed(360), in), f.Update(kTime, in), "keys over the live pulse");
}

// Bad input: one line on stderr that says what and why, and the input unchanged.
TEST(Frei0rFilter, BadInputPassesTheFrameThroughWithOneLine) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    unsigned width, height;
    std::map<std::string, double> params;
    const char* keys;
    double time;
    const char* message;
  };
  const Case cases[] = {
      {"a key without its value",
       kW,
       kH,
       {},
       "0:0,0.2",
       kTime,
       "pulse_keys \"0:0,0.2\": key 2 \"0.2\": no ':' between time and value"},
      {"keys out of order",
       kW,
       kH,
       {},
       "0:0,0.5:10,0.2:0",
       kTime,
       "key 3 \"0.2:0\": its time 0.2 s is not after key 2's 0.5 s"},
      {"a level beyond the effect's",
       kW,
       kH,
       {},
       "0:0,1:20000",
       kTime,
       "key 2: the level 20000 at 1 s is outside the effect's -10000 to 10000"},
      {"no time", kW, kH, {}, kKeys, nan, "the time nan s is not finite"},
      {"beyond the host's time", kW, kH, {}, kKeys, 2147483.6485, "the time 2.14748e+06 s"},
      {"ffmpeg's time of a padded frame",
       kW,
       kH,
       {{"time_in_ms", 1}},
       kKeys,
       -3.6893488147419103e+20,
       "the time -3.68935e+20 ms"},
      {"an amplitude beyond the effect's",
       kW,
       kH,
       {{"amplitude", 30}},
       kKeys,
       kTime,
       "amplitude 30 gives 15000 %, outside the effect's -10000 to 10000 %"},
      {"a negative span",
       kW,
       kH,
       {{"span", -0.1}},
       kKeys,
       kTime,
       "span -0.1 gives -1 s, outside the effect's 0 to 10 s"},
      {"a centre beyond the host's points",
       kW,
       kH,
       {{"center_x", 1000}},
       kKeys,
       kTime,
       "center_x 1000 gives 64000 pixels"},
      {"a 7 x 5 frame",
       7,
       5,
       {},
       kKeys,
       kTime,
       "7 x 5 frames: frei0r's frames are at least 8 pixels wide and high"},
  };
  for (const Case& c : cases) {
    FilterInstance f(Filter(), c.width, c.height);
    SetKeyed(f);
    f.Set("pulse_keys", c.keys);
    for (const auto& [name, value] : c.params) f.Set(name, value);
    const std::vector<uint32_t> in = TestFrame(c.width, c.height);
    testing::internal::CaptureStderr();
    const std::vector<uint32_t> out = f.Update(c.time, in);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, in) << c.name;
    EXPECT_NE(said.find(c.message), std::string::npos) << c.name << ": " << said;
    EXPECT_EQ(said.find("undulor: frame at "), 0u) << c.name << ": " << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << c.name << ": one line, not " << said;
  }
}

// A run of frames that fail alike says so once; a frame that renders ends the run.
TEST(Frei0rFilter, ARunOfLikeFailuresIsReportedOnce) {
  const std::vector<uint32_t> in = TestFrame(kW, kH);
  FilterInstance f(Filter(), kW, kH);
  SetKeyed(f);
  f.Set("pulse_keys", "0:0,x:1");
  testing::internal::CaptureStderr();
  for (int frame = 0; frame < 5; ++frame) EXPECT_EQ(f.Update(frame * 0.04, in), in);
  f.Set("pulse_keys", kKeys);
  ExpectFrame(ExpectedFrame(Keyed(360), in), f.Update(kTime, in), "with good keys");
  f.Set("pulse_keys", "0:0,x:1");
  EXPECT_EQ(f.Update(kTime, in), in);
  const std::string said = testing::internal::GetCapturedStderr();
  const std::string line = "pulse_keys \"0:0,x:1\": key 2 \"x:1\": \"x\" is not a number";
  const size_t first = said.find(line);
  ASSERT_NE(first, std::string::npos) << said;
  const size_t second = said.find(line, first + 1);
  ASSERT_NE(second, std::string::npos) << said;
  EXPECT_EQ(said.find(line, second + 1), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
}

// MLT sets every parameter anew each frame at its animated value: a parameter keyframed
// beyond its range, or times past the effect's, fail alike whatever the value, and a run
// of them is told once, the first frame's value in the line. Another parameter out of
// range is another failure.
TEST(Frei0rFilter, AValueThatChangesFromFrameToFrameFailsAlike) {
  struct Frame {
    std::map<std::string, double> params;  // set before the frame
    double time;
  };
  struct Case {
    const char* name;
    std::vector<Frame> frames;
    std::vector<const char*> lines;
  };
  const Case cases[] = {
      {"a span animated beyond 10 s",
       {{{{"span", 1.1}}, 0}, {{{"span", 1.2}}, 0.04}, {{{"span", 1.3}}, 0.08}},
       {"span 1.1 gives 11 s"}},
      {"a centre animated off the host's points",
       {{{{"center_x", -600}}, 0}, {{{"center_x", -700}}, 0.04}, {{{"center_x", -800}}, 0.08}},
       {"center_x -600 gives -38400 pixels"}},
      {"times past the effect's",
       {{{}, 2147484}, {{}, 2147485}, {{}, 2147486}},
       {"the time 2.14748e+06 s"}},
      {"the span, then the amplitude",
       {{{{"span", 1.1}}, 0},
        {{{"span", 1.2}}, 0.04},
        {{{"span", 0.05}, {"amplitude", 30}}, 0.08},
        {{{"amplitude", 31}}, 0.12}},
       {"span 1.1 gives 11 s", "amplitude 30 gives 15000 %"}},
  };
  const std::vector<uint32_t> in = TestFrame(kW, kH);
  for (const Case& c : cases) {
    FilterInstance f(Filter(), kW, kH);
    SetKeyed(f);
    testing::internal::CaptureStderr();
    for (const Frame& frame : c.frames) {
      for (const auto& [name, value] : frame.params) f.Set(name, value);
      EXPECT_EQ(f.Update(frame.time, in), in) << c.name;
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), long(c.lines.size()))
        << c.name << ": " << said;
    size_t at = 0;
    for (const char* line : c.lines) {
      at = said.find(line, at);
      ASSERT_NE(at, std::string::npos) << c.name << ": " << line << " in " << said;
    }
  }
}

// The settings of a frame whose one parameter `name` is `value` (the keys kKeys but for
// the string itself and the live pulse), the rest at their defaults: frei0r's 0 to 1 in the
// effect's units.
FrameSettings Swept(unsigned w, unsigned h, const std::string& name, const std::string& value,
                    double time) {
  FrameSettings s;
  s.width = A_long(w);
  s.height = A_long(h);
  s.pulse = hostsim::Animated({{0, 0}, {0.2, 100}, {0.4, 0, true}});
  const double v = name == "pulse_keys" ? 0 : std::stod(value);
  s.units = A_long(std::lround(name == "time_in_ms" && v >= 0.5 ? time : time * 1000));
  if (name == "center_x") s.center_x = v;
  if (name == "center_y") s.center_y = v;
  if (name == "span") s.span = v * 10;
  if (name == "amplitude") s.amplitude = v * 500;
  if (name == "bump") s.bump = v >= 0.5;
  if (name == "draft") s.draft = v >= 0.5;
  if (name == "pulse_keys") s.pulse = 100.0;     // empty: the live pulse's default, held
  if (name == "pulse") s.pulse = v * 200 - 100;  // recorded, held from frame to frame
  return s;
}

// frei0r's own test harness sweeps every parameter over its range: here each parameter in
// steps of 0.1 from 0 to 1 (the string through keyframe texts good and bad), the others at
// their defaults but for the keys, at several times and frame sizes. Each frame is either
// the frame the renderer makes at those settings, or the input unchanged with one line.
TEST(Frei0rFilter, EveryParameterSweptOverItsRangeRendersOrPassesThrough) {
  const char* const texts[] = {"",
                               kKeys,
                               "0:0",
                               "5",
                               "0:0,1:1h",
                               "x",
                               "0:0,,1:1",
                               ":",
                               ",",
                               "0:nan",
                               "nan:0",
                               "0:0,1e308:1",
                               "-1e9:0,1e9:100",
                               "0:-10000,0.1:10000",
                               "0:0h,0.1:0h,0.2:1",
                               "\xE8\x84\x89:1"};
  struct Size {
    unsigned w, h;
  };
  const Size sizes[] = {{8, 8}, {kW, kH}, {2056, 8}};
  // The last two: the last and the first millisecond of the effect's 32-bit time.
  const double times[] = {0, 0.04, kTime, 1000, -0.5, 2147483.647, -2147483.648};
  f0r_plugin_info_t info{};
  Filter().get_plugin_info(&info);
  for (const Size& size : sizes) {
    const std::vector<uint32_t> in = TestFrame(size.w, size.h);
    for (int index = 0; index < info.num_params; ++index) {
      f0r_param_info_t p{};
      Filter().get_param_info(&p, index);
      std::vector<std::string> values;
      if (p.type == F0R_PARAM_STRING) {
        values.assign(std::begin(texts), std::end(texts));
      } else {
        for (int step = 0; step <= 10; ++step) values.push_back(std::to_string(step / 10.0));
      }
      for (const std::string& value : values) {
        FilterInstance f(Filter(), size.w, size.h);
        // The live pulse is swept as a host sets it, without keys.
        if (p.type != F0R_PARAM_STRING && p.name != std::string("pulse"))
          f.Set("pulse_keys", kKeys);
        if (p.type == F0R_PARAM_STRING) {
          f.Set(p.name, value);
        } else {
          f.Set(p.name, std::stod(value));
        }
        bool told = false;  // a run of like failures is told once
        for (const double time : times) {
          const std::string what = std::to_string(size.w) + "x" + std::to_string(size.h) + " " +
                                   p.name + "=" + value + " at " + std::to_string(time);
          testing::internal::CaptureStderr();
          const std::vector<uint32_t> out = f.Update(time, in);
          const std::string said = testing::internal::GetCapturedStderr();
          if (!said.empty()) {
            EXPECT_EQ(said.find('\n'), said.size() - 1) << what << ": one line, not " << said;
            told = true;
          }
          // Passed through after a line (now or for an earlier frame of the run)...
          if (out == in && told) continue;
          // ...or rendered (where the ripple moves nothing, the same pixels).
          EXPECT_TRUE(said.empty()) << what << ": rendered, yet said " << said;
          FrameSettings s = Swept(size.w, size.h, p.name, value, time);
          if (p.type == F0R_PARAM_STRING && !value.empty()) {
            std::string error;
            ASSERT_TRUE(hostsim::ParseAnimated(value, s.pulse, error)) << what << ": " << error;
          }
          EXPECT_EQ(FirstDifference(ExpectedFrame(s, in), out), -1) << what;
          told = false;
        }
      }
    }
  }
}

}  // namespace
}  // namespace frei0r_test

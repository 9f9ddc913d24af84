// The pulse from sound: loudness frame by frame from decoded files, the envelope that
// follows it, and the keys it makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "media_fixtures.h"
#include "run_tool.h"
#include "tools/undulor_render/common/tool_error.h"
#include "tools/undulor_render/footage/sound_level.h"
#include "tools/undulor_render/footage/sound_pulse.h"
#include "tools/undulor_render/output/click_track.h"
#include "tools/undulor_render/output/sound_writer.h"
#include "tools/undulor_render/output/video_writer.h"

namespace {

using footage_test::Burst;
using footage_test::PatternFrame;
using footage_test::ToneBursts;
using hostsim::Ratio;
using render_tool_test::ScratchDir;
using undulor_render::FrameLoudness;
using undulor_render::PulseKeys;
using undulor_render::SoundPulse;

constexpr hostsim::Ratio kFps{30, 1};
constexpr int kRate = 48000;

// Bursts of 0.2 s at 0.5 and 1.5 s in 2.5 s: frames 15-20 and 45-50 at 30 fps.
const std::vector<Burst> kBursts = {{0.5, 0.7}, {1.5, 1.7}};
bool InBurst(long long frame) {
  return (frame >= 15 && frame < 21) || (frame >= 45 && frame < 51);
}

// Each way a sound reaches the renderer, a tone burst decoded back into the same levels.
TEST(SoundLevel, ToneBurstsRiseAtTheBurstsAndStaySilentBetweenInEveryFormat) {
  for (const char* name : {"burst.wav", "burst.flac", "burst.mp3", "burst.m4a", "video.mp4"}) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    const std::vector<float> samples = ToneBursts(2.5, kRate, 440, 0.5f, kBursts);
    std::string path = dir / name;
    if (std::string(name) == "video.mp4") {
      // AAC in a video: the sound copied in beside its pictures.
      undulor_render::WriteSound(dir / "s.m4a", footage_test::Stereo(samples), 2, kRate);
      undulor_render::VideoSettings s;
      s.width = 32;
      s.height = 18;
      s.audio_from = dir / "s.m4a";
      undulor_render::VideoWriter writer(path, s);
      for (int i = 0; i < 75; ++i) writer.WriteFrame(PatternFrame(32, 18, i, false).data());
      writer.Finish();
    } else {
      undulor_render::WriteSound(path, samples, 1, kRate);
    }
    const std::vector<double> levels = FrameLoudness(path, kFps, 90);
    ASSERT_EQ(levels.size(), 90u);
    for (long long f = 0; f < 90; ++f) {
      // Lossy codecs smear a burst's edges into the frame either side.
      const bool edge = InBurst(f - 1) || InBurst(f + 1);
      if (InBurst(f)) {
        EXPECT_NEAR(levels[size_t(f)], 0.5 / std::sqrt(2.0), 0.03) << "frame " << f;
      } else if (!edge) {
        EXPECT_LT(levels[size_t(f)], 0.01) << "frame " << f;
      }
    }
  }
}

TEST(SoundLevel, FramesPastTheSoundsEndAreSilentAndAFileWithoutSoundIsAnError) {
  ScratchDir dir;
  undulor_render::WriteSound(dir / "s.wav", ToneBursts(1, kRate, 440, 1.0f, {{0, 1}}), 1, kRate);
  const std::vector<double> levels = FrameLoudness(dir / "s.wav", hostsim::Ratio{25, 1}, 50);
  ASSERT_EQ(levels.size(), 50u);
  EXPECT_NEAR(levels[24], 1 / std::sqrt(2.0), 0.01);
  EXPECT_EQ(levels[25], 0.0);
  EXPECT_EQ(levels[49], 0.0);
  try {
    FrameLoudness(dir / "none.wav", kFps, 10);
    ADD_FAILURE() << "no failure";
  } catch (const undulor_render::ToolError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("cannot read sound " + dir / "none.wav" + ": ", 0), 0u)
        << e.what();
  }
}

TEST(SoundEnvelope, AttackAndReleaseAreTimeConstantsInSeconds) {
  // A step up at frame 10 and down at frame 40, at 30 fps.
  std::vector<double> step(70, 0.0);
  std::fill(step.begin() + 10, step.begin() + 40, 1.0);
  const std::vector<double> instant = undulor_render::FollowEnvelope(step, kFps, 0, 0);
  EXPECT_EQ(instant, step);

  const std::vector<double> smooth = undulor_render::FollowEnvelope(step, kFps, 0.1, 0.5);
  // Three frames (0.1 s) after the rise: 1 - 1/e of the way up.
  EXPECT_NEAR(smooth[12], 1 - std::exp(-1.0), 1e-9);
  EXPECT_GT(smooth[39], 0.999);
  // Fifteen frames (0.5 s) after the fall: 1/e of the way down.
  EXPECT_NEAR(smooth[54], smooth[39] * std::exp(-1.0), 1e-9);
  // It never overshoots: falling once the step is down, rising while it is up.
  for (size_t k = 41; k < smooth.size(); ++k) EXPECT_LT(smooth[k], smooth[k - 1]) << k;
  for (size_t k = 11; k < 40; ++k) EXPECT_GT(smooth[k], smooth[k - 1]) << k;
}

TEST(SoundKeys, OneKeyAFrameScaledFromSilenceToTheLoudest) {
  const std::vector<double> levels = {0, 0.1, 0.4, 0.2, 0};
  SoundPulse pulse;
  pulse.low = -20;
  pulse.high = 80;
  const hostsim::Animated keys = PulseKeys(levels, hostsim::Ratio{24000, 1001}, pulse);
  ASSERT_EQ(keys.keys().size(), 5u);
  const double expected[] = {-20, 5, 80, 30, -20};
  for (size_t k = 0; k < 5; ++k) {
    EXPECT_DOUBLE_EQ(keys.keys()[k].time, double(k) * 1001 / 24000) << k;
    EXPECT_DOUBLE_EQ(keys.keys()[k].value, expected[k]) << k;
    EXPECT_FALSE(keys.keys()[k].hold);
  }
  // Silence throughout is the low end, not a division by nothing.
  const hostsim::Animated silent = PulseKeys({0, 0, 0}, kFps, pulse);
  for (const hostsim::Key& key : silent.keys()) EXPECT_EQ(key.value, -20);
}

// The demo's click track through the whole path: a file, its loudness, the keys.
TEST(SoundKeys, AClickTrackMakesAPeakOnEveryBeat) {
  ScratchDir dir;
  undulor_render::ClickTrack track;
  track.bpm = 120;
  track.seconds = 3;
  undulor_render::WriteSound(dir / "click.wav", undulor_render::MakeClickTrack(track), 1, track.rate);
  SoundPulse pulse;
  pulse.release = 0.1;
  const hostsim::Animated keys = undulor_render::PulseFromSound(dir / "click.wav", kFps, 90, pulse);
  ASSERT_EQ(keys.keys().size(), 90u);
  std::vector<long long> peaks;
  for (size_t k = 0; k < 90; ++k) {
    const double v = keys.keys()[k].value;
    const double before = k > 0 ? keys.keys()[k - 1].value : 0;
    const double after = k + 1 < 90 ? keys.keys()[k + 1].value : 0;
    if (v > 50 && v >= before && v > after) peaks.push_back(static_cast<long long>(k));
  }
  // A beat every half second: frames 0, 15, 30 ... 75.
  EXPECT_EQ(peaks, (std::vector<long long>{0, 15, 30, 45, 60, 75}));
  EXPECT_DOUBLE_EQ(keys.At(0), 100);
  EXPECT_LT(keys.At(10.0 / 30), 5);  // the level is down again before the next beat
}

TEST(SoundKeys, RangesAndKeysAsTheCommandLineWritesThem) {
  double low = 0, high = 0;
  std::string error;
  EXPECT_TRUE(undulor_render::ParsePulseRange("-50,150", low, high, error));
  EXPECT_EQ(low, -50);
  EXPECT_EQ(high, 150);
  for (const char* bad : {"", "50", "a,b", "1,2,3"}) {
    EXPECT_FALSE(undulor_render::ParsePulseRange(bad, low, high, error)) << bad;
    EXPECT_EQ(error, "\"" + std::string(bad) + "\" is not a range LOW,HIGH");
  }
  const hostsim::Animated keys({{0, 0}, {1.0 / 30, 12.5}, {2.0 / 30, 100}});
  EXPECT_EQ(undulor_render::FormatKeys(keys), "0:0,0.0333333333:12.5,0.0666666667:100");
  EXPECT_EQ(undulor_render::FormatKeys(hostsim::Animated(7)), "7");
}

}  // namespace

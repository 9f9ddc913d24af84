// Videos written with the renderer's writer and read back: with its reader frame by
// frame, and with FFmpeg's libraries directly for what the file holds (codec, pixel
// format, frame count, colour tags, sound).
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "media_fixtures.h"
#include "run_tool.h"
#include "tools/undulor_render/common/tool_error.h"
#include "tools/undulor_render/footage/footage.h"
#include "tools/undulor_render/footage/video_reader.h"
#include "tools/undulor_render/output/sound_writer.h"
#include "tools/undulor_render/output/video_codec.h"
#include "tools/undulor_render/output/video_writer.h"

namespace {

using footage_test::MaxDifference;
using footage_test::MeanDifference;
using footage_test::PatternFrame;
using footage_test::ProbeVideo;
using footage_test::Stereo;
using footage_test::ToneBursts;
using footage_test::VideoProbe;
using render_tool_test::ScratchDir;
using undulor_render::VideoCodec;
using undulor_render::VideoSettings;
using undulor_render::VideoWriter;

constexpr int kWidth = 64, kHeight = 36;

VideoSettings Settings(VideoCodec codec, int bits, bool alpha) {
  VideoSettings s;
  s.width = kWidth;
  s.height = kHeight;
  s.frame_rate = {30, 1};
  s.codec = codec;
  s.bits = bits;
  s.alpha = alpha;
  return s;
}

void WriteVideo(const std::string& path, const VideoSettings& s, int frames) {
  VideoWriter writer(path, s);
  for (int i = 0; i < frames; ++i) writer.WriteFrame(PatternFrame(s.width, s.height, i, s.alpha).data());
  writer.Finish();
}

// What a frame written without alpha looks like: its colour over black.
std::vector<float> OverBlack(std::vector<float> rgba) {
  for (size_t i = 0; i < rgba.size(); i += 4) {
    for (int c = 0; c < 3; ++c) rgba[i + size_t(c)] *= rgba[i + 3];
    rgba[i + 3] = 1;
  }
  return rgba;
}

struct RoundTripCase {
  const char* description;
  const char* name;
  VideoCodec codec;
  int bits;
  bool alpha;
  const char* pixel_format;
  int read_bits;   // the depth the reader reports
  float max_difference, mean_difference;
};

class VideoRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(VideoRoundTrip, TheFileHoldsWhatWasWrittenAndReadsBackFrameByFrame) {
  const RoundTripCase& c = GetParam();
  ScratchDir dir;
  const std::string path = dir / c.name;
  const int frames = 8;
  WriteVideo(path, Settings(c.codec, c.bits, c.alpha), frames);
  EXPECT_EQ(dir.List(), std::vector<std::string>{c.name});  // nothing left beside it

  const VideoProbe probe = ProbeVideo(path);
  EXPECT_EQ(probe.codec, undulor_render::CodecName(c.codec));
  EXPECT_EQ(probe.pixel_format, c.pixel_format);
  EXPECT_EQ(probe.width, kWidth);
  EXPECT_EQ(probe.height, kHeight);
  EXPECT_EQ(probe.frames, frames);
  EXPECT_DOUBLE_EQ(probe.frame_rate, 30.0);
  EXPECT_EQ(probe.audio_codec, "");

  const auto footage = undulor_render::OpenFootage(path);
  const auto& info = footage->info();
  EXPECT_EQ(info.kind, undulor_render::FootageKind::kVideo);
  EXPECT_EQ(info.frame_count, frames);
  EXPECT_EQ(info.width, kWidth);
  EXPECT_EQ(info.height, kHeight);
  ASSERT_TRUE(info.frame_rate);
  EXPECT_EQ(info.frame_rate->num, 30u);
  EXPECT_EQ(info.frame_rate->den, 1u);
  EXPECT_EQ(info.bits, c.read_bits);
  const bool kept = c.alpha && undulor_render::CodecKeepsAlpha(c.codec);
  EXPECT_EQ(info.has_alpha, kept);
  for (int i = 0; i < frames; ++i) {
    const std::vector<float> written = PatternFrame(kWidth, kHeight, i, c.alpha);
    const std::vector<float> expected = kept ? written : OverBlack(written);
    const undulor_render::InputImage image = footage->ReadFrame(i);
    EXPECT_LE(MaxDifference(image.rgba, expected), c.max_difference) << "frame " << i;
    EXPECT_LE(MeanDifference(image.rgba, expected), c.mean_difference) << "frame " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, VideoRoundTrip,
    testing::Values(
        RoundTripCase{"FFV1 8-bit with alpha", "out.mkv", VideoCodec::kFfv1, 8, true, "bgra", 8,
                      1e-6f, 1e-7f},
        RoundTripCase{"FFV1 16-bit", "out.avi", VideoCodec::kFfv1, 16, false, "gbrp16le", 16,
                      1e-6f, 1e-7f},
        RoundTripCase{"ProRes 4444 with alpha", "out.mov", VideoCodec::kProRes4444, 16, true,
                      "yuva444p12le", 16, 0.01f, 0.001f},
        RoundTripCase{"H.264 shown over black", "out.mp4", VideoCodec::kH264, 8, true,
                      "yuv420p", 8, 0.3f, 0.015f}),
    [](const testing::TestParamInfo<RoundTripCase>& param) {
      return render_tool_test::TestName(param.param.description);
    });

// A host's 16-bit world handed to the writer as it is and the same pixels as float rows
// make the same video: the first is packed in whole numbers, the second by way of float,
// and they may differ by a step (of 16 bits, or of 8 for H.264) before the codec.
struct WorldCase {
  const char* description;
  const char* name;
  VideoCodec codec;
  bool alpha;
  float max_difference;  // between the two, decoded
};

class VideoFromWorld : public testing::TestWithParam<WorldCase> {};

TEST_P(VideoFromWorld, ItsOwnPixelsAndFloatRowsMakeTheSameVideo) {
  const WorldCase& c = GetParam();
  ScratchDir dir;
  const VideoSettings s = Settings(c.codec, 16, c.alpha);
  const int frames = 4;
  std::vector<std::vector<uint16_t>> worlds;  // ARGB, 0 to 32768
  for (int i = 0; i < frames; ++i) {
    const std::vector<float> rgba = PatternFrame(kWidth, kHeight, i, true);
    std::vector<uint16_t> argb(rgba.size());
    for (size_t p = 0; p < rgba.size(); p += 4) {
      const int from[4] = {3, 0, 1, 2};
      for (int k = 0; k < 4; ++k)
        argb[p + size_t(k)] = uint16_t(std::lround(rgba[p + size_t(from[k])] * 32768));
    }
    worlds.push_back(std::move(argb));
  }
  {
    VideoWriter as_is(dir / ("world-" + std::string(c.name)), s);
    for (const auto& w : worlds) as_is.WriteArgb16(w.data(), ptrdiff_t(kWidth) * 8);
    as_is.Finish();
    VideoWriter as_float(dir / ("float-" + std::string(c.name)), s);
    for (const auto& w : worlds) {
      std::vector<float> rgba(w.size());
      for (size_t p = 0; p < w.size(); p += 4) {
        for (int k = 0; k < 3; ++k) rgba[p + size_t(k)] = w[p + size_t(k) + 1] / 32768.0f;
        rgba[p + 3] = w[p] / 32768.0f;
      }
      as_float.WriteFrame(rgba.data());
    }
    as_float.Finish();
  }
  const auto world = undulor_render::OpenFootage(dir / ("world-" + std::string(c.name)));
  const auto floats = undulor_render::OpenFootage(dir / ("float-" + std::string(c.name)));
  ASSERT_EQ(world->info().frame_count, frames);
  for (int i = 0; i < frames; ++i) {
    const undulor_render::InputImage a = world->ReadFrame(i), b = floats->ReadFrame(i);
    EXPECT_LE(MaxDifference(static_cast<const float*>(a.rgba.localpixels()),
                            static_cast<const float*>(b.rgba.localpixels()),
                            size_t(kWidth) * kHeight * 4),
              c.max_difference)
        << "frame " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, VideoFromWorld,
    testing::Values(
        WorldCase{"FFV1 with alpha", "out.mkv", VideoCodec::kFfv1, true, 1.5f / 65535},
        WorldCase{"FFV1 without alpha", "out.avi", VideoCodec::kFfv1, false, 1.5f / 65535},
        WorldCase{"ProRes 4444 with alpha", "out.mov", VideoCodec::kProRes4444, true, 2.5f / 1023},
        WorldCase{"H.264 over black", "out.mp4", VideoCodec::kH264, true, 2.5f / 255}),
    [](const testing::TestParamInfo<WorldCase>& param) {
      return render_tool_test::TestName(param.param.description);
    });

// A flat colour as the codec's own samples: BT.709 in studio range, checked against the
// standard's equations rather than against the renderer's own reader.
TEST(VideoColour, YuvCodecsCodeBt709InStudioRange) {
  const double r = 0.8, g = 0.4, b = 0.2;
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const double cb = (b - y) / 1.8556, cr = (r - y) / 1.5748;
  struct Case {
    const char* name;
    VideoCodec codec;
    double scale;  // 1 at 8 bits, 4 at 10
    double tolerance;
  };
  for (const Case& c : {Case{"flat.mp4", VideoCodec::kH264, 1, 1.0},
                        Case{"flat.mov", VideoCodec::kProRes4444, 4, 2.0}}) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    VideoSettings s = Settings(c.codec, 16, false);
    std::vector<float> flat(size_t(kWidth) * kHeight * 4);
    for (size_t i = 0; i < flat.size(); i += 4) {
      flat[i] = float(r), flat[i + 1] = float(g), flat[i + 2] = float(b), flat[i + 3] = 1;
    }
    {
      VideoWriter writer(dir / c.name, s);
      writer.WriteFrame(flat.data());
      writer.Finish();
    }
    const VideoProbe probe = ProbeVideo(dir / c.name);
    EXPECT_EQ(probe.colour_space, "bt709");
    EXPECT_EQ(probe.colour_range, "tv");
    // ProRes 4444 decodes to 12 bits: its 10-bit samples are read four times larger.
    const double decoded = c.codec == VideoCodec::kProRes4444 ? 4 : 1;
    EXPECT_NEAR(probe.first_pixel[0], decoded * c.scale * (16 + 219 * y), decoded * c.tolerance);
    EXPECT_NEAR(probe.first_pixel[1], decoded * c.scale * (128 + 224 * cb), decoded * c.tolerance);
    EXPECT_NEAR(probe.first_pixel[2], decoded * c.scale * (128 + 224 * cr), decoded * c.tolerance);
  }
}

// Frames asked for out of order, and far apart, read as they do in order: the reader
// seeks and decodes forward from the key frame before.
TEST(VideoReader, FramesInAnyOrderReadAsInOrder) {
  for (const char* name : {"long.mp4", "long.mkv"}) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    const std::string path = dir / name;
    const VideoCodec codec = undulor_render::ChooseVideoCodec(path, "");
    const int frames = 180;  // six seconds: far enough to seek forward
    WriteVideo(path, Settings(codec, 8, false), frames);
    undulor_render::VideoReader in_order(path);
    std::vector<undulor_render::InputImage> all;
    for (int i = 0; i < frames; ++i) all.push_back(in_order.ReadFrame(i));
    undulor_render::VideoReader any_order(path);
    for (int f : {170, 3, 3, 4, 179, 0, 150, 20}) {
      const OIIO::ImageBuf& expected = all[size_t(f)].rgba;
      const undulor_render::InputImage got = any_order.ReadFrame(f);
      const size_t values = size_t(kWidth) * kHeight * 4;
      EXPECT_EQ(MaxDifference(static_cast<const float*>(got.rgba.localpixels()),
                              static_cast<const float*>(expected.localpixels()), values),
                0.0f)
          << "frame " << f;
    }
  }
}

TEST(VideoReader, AFrameBeyondTheEndAndAFileWithoutVideoAreErrors) {
  ScratchDir dir;
  WriteVideo(dir / "v.mkv", Settings(VideoCodec::kFfv1, 8, false), 3);
  undulor_render::VideoReader reader(dir / "v.mkv");
  try {
    reader.ReadFrame(3);
    ADD_FAILURE() << "no failure";
  } catch (const undulor_render::ToolError& e) {
    EXPECT_EQ(std::string(e.what()), "input " + dir / "v.mkv" + " has no frame 3 (frames 0-2)");
  }
  undulor_render::WriteSound(dir / "s.mkv", ToneBursts(0.2, 48000, 440, 0.5f, {{0, 0.2}}), 1, 48000);
  try {
    undulor_render::VideoReader no_video(dir / "s.mkv");
    ADD_FAILURE() << "no failure";
  } catch (const undulor_render::ToolError& e) {
    EXPECT_EQ(std::string(e.what()), "input " + dir / "s.mkv" + " holds no video stream");
  }
}

// The sound of another file copied into the video, cut at the video's end.
TEST(VideoSound, TheSourcesSoundIsCopiedUntouchedAndEndsWithTheVideo) {
  struct Case {
    const char* video;
    const char* sound;
    const char* codec;
  };
  for (const Case& c : {Case{"v.mp4", "s.m4a", "aac"}, Case{"v.mov", "s.wav", "pcm_s16le"},
                        Case{"v.mkv", "s.flac", "flac"}}) {
    SCOPED_TRACE(c.video);
    ScratchDir dir;
    undulor_render::WriteSound(dir / c.sound, Stereo(ToneBursts(3, 48000, 440, 0.5f, {{0, 3}})), 2,
                               48000);
    VideoSettings s = Settings(undulor_render::ChooseVideoCodec(c.video, ""), 8, false);
    s.audio_from = dir / c.sound;
    WriteVideo(dir / c.video, s, 30);  // one second of a three-second sound
    const VideoProbe probe = ProbeVideo(dir / c.video);
    EXPECT_EQ(probe.frames, 30);
    EXPECT_EQ(probe.audio_codec, c.codec);
    // Cut at a packet: the last one starts before the end.
    EXPECT_GE(probe.audio_seconds, 1.0);
    EXPECT_LT(probe.audio_seconds, 1.1);
    EXPECT_TRUE(undulor_render::OpenFootage(dir / c.video)->info().has_audio);
  }
}

TEST(VideoSound, ASoundTheContainerCannotHoldIsAnErrorNamingBoth) {
  ScratchDir dir;
  undulor_render::WriteSound(dir / "s.wav", ToneBursts(0.5, 48000, 440, 0.5f, {{0, 0.5}}), 1, 48000);
  VideoSettings s = Settings(VideoCodec::kH264, 8, false);
  s.audio_from = dir / "s.wav";
  try {
    VideoWriter writer(dir / "v.mp4", s);
    ADD_FAILURE() << "no failure";
  } catch (const undulor_render::ToolError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot write " + dir / "v.mp4" +
                                         ": its container holds no pcm_s16le sound, which is what " +
                                         dir / "s.wav" + " has");
  }
  EXPECT_EQ(dir.List(), std::vector<std::string>{"s.wav"});
}

TEST(VideoCodecChoice, FromTheNameOrTheContainer) {
  struct Case {
    const char* path;
    const char* codec;
    const char* chosen;  // or the start of the error
  };
  const Case cases[] = {
      {"out.mp4", "", "h264"},
      {"out.M4V", "", "h264"},
      {"out.mov", "", "prores"},
      {"out.mkv", "", "ffv1"},
      {"out.avi", "", "ffv1"},
      {"out.mov", "h264", "h264"},
      {"out.mkv", "ProRes4444", "prores"},
      {"out.mp4", "prores", "cannot write out.mp4: a .mp4 file holds no ProRes 4444 video"},
      {"out.mov", "vp9", "unknown codec \"vp9\" (h264, prores, ffv1)"},
      {"out.png", "", "cannot write out.png: no video container goes by that name"},
  };
  for (const Case& c : cases) {
    std::string got;
    try {
      got = undulor_render::CodecName(undulor_render::ChooseVideoCodec(c.path, c.codec));
    } catch (const undulor_render::ToolError& e) {
      EXPECT_EQ(e.status(), undulor_render::kExitUsage);
      got = e.what();
    }
    EXPECT_EQ(got, c.chosen) << c.path << " " << c.codec;
  }
}

TEST(VideoWriterFailure, AnOddSizeForH264IsAUsageError) {
  ScratchDir dir;
  VideoSettings s = Settings(VideoCodec::kH264, 8, false);
  s.width = 63;
  try {
    VideoWriter writer(dir / "v.mp4", s);
    ADD_FAILURE() << "no failure";
  } catch (const undulor_render::ToolError& e) {
    EXPECT_EQ(e.status(), undulor_render::kExitUsage);
    EXPECT_NE(std::string(e.what()).find("even width and height, not 63x36"), std::string::npos);
  }
  EXPECT_TRUE(dir.List().empty());
}

TEST(VideoWriterFailure, AnUnfinishedVideoLeavesNoFile) {
  ScratchDir dir;
  {
    VideoWriter writer(dir / "v.mkv", Settings(VideoCodec::kFfv1, 8, false));
    writer.WriteFrame(PatternFrame(kWidth, kHeight, 0, false).data());
  }
  EXPECT_TRUE(dir.List().empty());
}

// A write the system refuses (the file-size limit here, as a full disk would) fails the
// video, and leaves neither it nor its partial file.
TEST(VideoWriterFailure, AFailedWriteIsAnErrorAndLeavesNoFile) {
  ScratchDir dir;
  const std::string path = dir / "v.mkv";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{16384, 16384};
    setrlimit(RLIMIT_FSIZE, &limit);
    int status = 2;  // the video was finished: the failure went unseen
    try {
      VideoSettings s = Settings(VideoCodec::kFfv1, 16, true);
      s.width = s.height = 256;
      VideoWriter writer(path, s);
      for (int i = 0; i < 30; ++i) writer.WriteFrame(PatternFrame(256, 256, i, true).data());
      writer.Finish();
    } catch (const undulor_render::ToolError& e) {
      status = std::string(e.what()).rfind("cannot write " + path + ": ", 0) == 0 ? 0 : 3;
    } catch (...) {
      status = 4;
    }
    _exit(status);
  }
  int wstatus = 0;
  ASSERT_EQ(waitpid(child, &wstatus, 0), child);
  ASSERT_TRUE(WIFEXITED(wstatus));
  EXPECT_EQ(WEXITSTATUS(wstatus), 0);
  EXPECT_TRUE(dir.List().empty());
}

}  // namespace

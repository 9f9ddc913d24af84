// Generated media for the footage tests: frames that differ from frame to frame, written
// as image sequences, and what a video file holds as FFmpeg reads it.
#pragma once

#include <string>
#include <vector>

#include <OpenImageIO/imagebuf.h>

namespace footage_test {

// Frame `index` of a moving pattern, float RGBA: smooth ramps with a bar that moves a
// few pixels a frame, and with `alpha` a ramp of coverage. Values are multiples of 1/255
// so that 8-bit files hold them exactly.
std::vector<float> PatternFrame(int width, int height, int index, bool alpha);
OIIO::ImageBuf PatternImage(int width, int height, int index, bool alpha);

// The largest difference of any channel of any pixel.
float MaxDifference(const float* a, const float* b, size_t values);
float MaxDifference(const OIIO::ImageBuf& a, const std::vector<float>& b);
// The mean absolute difference, for lossy codecs whose edges ring.
float MeanDifference(const OIIO::ImageBuf& a, const std::vector<float>& b);

// A video file as libavformat and libavcodec see it, without the renderer's reader.
struct VideoProbe {
  int width = 0, height = 0;
  std::string codec;         // "h264", "prores", "ffv1"
  std::string pixel_format;  // "yuv420p" ...
  long long frames = 0;      // pictures decoded
  std::string colour_space, colour_range;  // "bt709", "tv" ...
  std::string colour_primaries, colour_transfer;  // "bt2020", "smpte2084" ...
  int pixel_aspect_num = 0, pixel_aspect_den = 0;
  double frame_rate = 0;
  std::string audio_codec;   // empty: no sound stream
  long long audio_packets = 0;
  double audio_seconds = 0;  // the sound stream's length
  // The first picture's planes at full depth, for a colour check: Y, Cb, Cr (or G, B, R)
  // and alpha of its top-left pixel.
  int first_pixel[4] = {0, 0, 0, 0};
};
VideoProbe ProbeVideo(const std::string& path);

// Mono samples at `rate`: silence with bursts of a `pitch` Hz sine at `level` between
// the given times (seconds).
struct Burst {
  double from, to;
};
std::vector<float> ToneBursts(double seconds, int rate, double pitch, float level,
                              const std::vector<Burst>& bursts);
// The same on two channels, interleaved.
std::vector<float> Stereo(const std::vector<float>& mono);

// The ffmpeg program run with `args` (after its own -y and a quiet log), as a person makes
// media; throws what it printed when it fails.
void RunFfmpeg(const std::vector<std::string>& args);

// The pattern frame written with the image library alone: RGB, or RGBA with `alpha`.
void WritePattern(const std::string& path, int width, int height, int index, bool alpha,
                  OIIO::TypeDesc type);

}  // namespace footage_test

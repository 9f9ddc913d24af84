// The command line: undulor-render [options] INPUT -o OUTPUT. Parsing checks the form
// of every option; what depends on the effect (ranges, flags) is checked once it is
// loaded, and what depends on the footage (its frames, rate and size) once it is opened.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/effect_types.h"
#include "hostsim/animated.h"
#include "hostsim/numbers.h"
#include "tools/undulor_render/plan/frame_list.h"

namespace undulor_render {

enum class RenderPath { kSmart, kClassic };

// A control given on the command line: its parsed value and the text, for messages.
struct ControlOption {
  std::string text;
  hostsim::Animated value;
  hostsim::Animated y;  // the point's second coordinate
};

struct Options {
  bool help = false;
  bool version = false;
  bool about = false;
  bool list_params = false;
  bool quiet = false;
  bool skip_existing = false;

  std::string input;  // an image, a sequence or a video, or empty with `demo`
  bool demo = false;
  int demo_width = 1280;
  int demo_height = 720;
  std::string output;
  std::string contact_sheet;
  std::string trace;
  std::string plugin;  // empty: the module beside the tool

  std::optional<FrameList> frames;  // unset: the footage's, or the first frame of a still
  std::string frames_text;          // as given, for messages
  std::optional<long long> start;   // the frame at time 0; unset: the footage's first
  std::optional<hostsim::Ratio> fps;  // unset: the footage's rate, else 30
  std::optional<uint32_t> time_scale;

  // A video output's codec, by name; empty: the container's own.
  std::string codec;
  // Settings of the frames' format, checked against it once the output is known.
  std::string compression;
  std::string data_type;  // "half" or "float"; empty: the input's, else from the depth
  // The frames' colour space as the colour configuration names it, or "input" for the
  // layer's own; empty: the output's default.
  std::string colorspace;
  int jpeg_quality = 0;   // 1 to 100; 0: the library's default

  // The pulse level from a sound's loudness: a file, or "input" for the input video's.
  std::string pulse_audio;
  std::optional<double> pulse_low, pulse_high;  // --pulse-range
  std::optional<double> pulse_attack, pulse_release;

  std::optional<ControlOption> center, pulse, span, amplitude, bump;

  PF_Quality quality = PF_Quality_HI;
  std::optional<int> depth_bits;  // 8, 16 or 32; unset: the input's depth
  uint32_t downsample_x = 1, downsample_y = 1;
  std::optional<hostsim::Ratio> pixel_aspect;  // unset: the footage's
  std::optional<RenderPath> path;  // unset: SmartFX when the effect declares it
  // The host's per-pixel calls, as any host makes them, rather than the stand-in host's
  // run suite (same pixels, slower).
  bool host_calls = false;
  unsigned threads = 0;            // 0: every core
  unsigned write_threads = 0;      // threads writing a sequence's files; 0: one a core
};

// Throws a usage error naming the offending option.
Options ParseCommandLine(const std::vector<std::string>& args);

std::string UsageText();

}  // namespace undulor_render

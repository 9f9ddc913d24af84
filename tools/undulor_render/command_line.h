// The command line: undulor-render [options] INPUT -o OUTPUT. Parsing checks the form
// of every option; what depends on the effect (ranges, flags) is checked once it is loaded.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/effect_types.h"
#include "hostsim/animated.h"
#include "tools/undulor_render/numbers.h"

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
  bool about = false;
  bool list_params = false;
  bool quiet = false;

  std::string input;  // an image file, or empty with `demo`
  bool demo = false;
  int demo_width = 1280;
  int demo_height = 720;
  std::string output;
  std::string contact_sheet;
  std::string trace;
  std::string plugin;  // empty: the module beside the tool

  long long first_frame = 0;
  long long last_frame = 0;
  Ratio fps{30, 1};
  std::optional<uint32_t> time_scale;

  std::optional<ControlOption> center, pulse, span, amplitude, bump;

  PF_Quality quality = PF_Quality_HI;
  std::optional<int> depth_bits;  // 8, 16 or 32; unset: the input's depth
  uint32_t downsample_x = 1, downsample_y = 1;
  Ratio pixel_aspect{1, 1};
  std::optional<RenderPath> path;  // unset: SmartFX when the effect declares it
  unsigned threads = 0;            // 0: every core

  long long frame_count() const { return last_frame - first_frame + 1; }
};

// Throws a usage error naming the offending option.
Options ParseCommandLine(const std::vector<std::string>& args);

std::string UsageText();

}  // namespace undulor_render

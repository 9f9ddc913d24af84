// undulor-click-track: writes a click track, for a demo that ripples to sound.
//   undulor-click-track [--bpm N] [--seconds S] OUTPUT.wav
#include <cstdio>
#include <string>
#include <vector>

#include "hostsim/numbers.h"
#include "tools/undulor_render/common/av_handles.h"
#include "tools/undulor_render/common/tool_error.h"
#include "tools/undulor_render/output/click_track.h"
#include "tools/undulor_render/output/sound_writer.h"

namespace undulor_render {
namespace {

constexpr const char* kUsage =
    "usage: undulor-click-track [--bpm N] [--seconds S] OUTPUT\n"
    "  a click on every beat (default 120 a minute for 4 seconds), 48 kHz mono;\n"
    "  OUTPUT .wav, .flac, .mp3 or .m4a\n";

double Positive(const std::vector<std::string>& args, size_t& i, double max) {
  const std::string& name = args[i];
  if (i + 1 >= args.size()) throw UsageError(name + " needs a value");
  double value = 0;
  if (!hostsim::ParseDouble(args[++i], value) || !(value > 0) || value > max) {
    throw UsageError(name + " \"" + args[i] + "\" is not a number from 0 to " +
                     std::to_string(static_cast<int>(max)));
  }
  return value;
}

int Run(const std::vector<std::string>& args) {
  ConfigureMediaLibraries();
  ClickTrack track;
  std::string output;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (args[i] == "--bpm") {
      track.bpm = Positive(args, i, 1000);
    } else if (args[i] == "--seconds") {
      track.seconds = Positive(args, i, 3600);
    } else if (!args[i].empty() && args[i][0] == '-') {
      throw UsageError("unknown option " + args[i]);
    } else if (output.empty()) {
      output = args[i];
    } else {
      throw UsageError("more than one output: " + output + ", " + args[i]);
    }
  }
  if (output.empty()) throw UsageError("no output file given (see --help)");
  WriteSound(output, MakeClickTrack(track), 1, track.rate);
  return 0;
}

}  // namespace
}  // namespace undulor_render

int main(int argc, char** argv) {
  using namespace undulor_render;
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const ToolError& e) {
    std::fprintf(stderr, "undulor-click-track: %s\n", e.what());
    return e.status();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "undulor-click-track: %s\n", e.what());
  }
  return kExitFailure;
}

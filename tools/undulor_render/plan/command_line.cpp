#include "tools/undulor_render/plan/command_line.h"

#include <cctype>
#include <cstdint>
#include <functional>

#include "hostsim/keyframes.h"
#include "tools/undulor_render/common/frame_limits.h"
#include "tools/undulor_render/common/tool_error.h"
#include "tools/undulor_render/footage/sound_pulse.h"
#include "tools/undulor_render/plan/output_pattern.h"

namespace undulor_render {

namespace {

constexpr int kMaxImageSide = 32768;

enum class Arg {
  kNone,      // a switch
  kRequired,  // --name VALUE or --name=VALUE
  kOptional,  // --name or --name=VALUE
};

using Apply = std::function<void(Options&, const std::string& name, const std::string& value)>;

struct OptionSpec {
  const char* name;
  const char* alias;  // a short form, or null
  Arg arg;
  Apply apply;
  // For an optional value: whether the next argument looks like one given after a
  // space, which is taken as the INPUT instead; null when no value is mistaken so.
  bool (*looks_like_value)(const std::string& next) = nullptr;
};

[[noreturn]] void Bad(const std::string& name, const std::string& value, const std::string& why) {
  throw UsageError(name + " " + value + ": " + why);
}

int64_t Int(const std::string& name, const std::string& value, int64_t lo, int64_t hi) {
  int64_t v = 0;
  if (!hostsim::ParseInt(value, lo, hi, v)) {
    Bad(name, value,
        "expected a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
  }
  return v;
}

void ParseFrames(Options& o, const std::string& name, const std::string& value) {
  FrameList frames;
  std::string error;
  if (!ParseFrameList(value, kMaxFrameNumber, frames, error)) Bad(name, value, error);
  o.frames = std::move(frames);
  o.frames_text = value;
}

// Seconds of smoothing: 0 (none) to a minute.
std::function<void(Options&, const std::string&, const std::string&)> Seconds(
    std::optional<double> Options::*member) {
  return [member](Options& o, const std::string& name, const std::string& value) {
    double v = 0;
    if (!hostsim::ParseDouble(value, v) || v < 0 || v > 60)
      Bad(name, value, "expected seconds from 0 to 60");
    o.*member = v;
  };
}

void PulseRange(Options& o, const std::string& name, const std::string& value) {
  double low = 0, high = 0;
  std::string error;
  if (!ParsePulseRange(value, low, high, error)) {
    Bad(name, value, "expected the levels of silence and of the loudest frame, LOW,HIGH");
  }
  o.pulse_low = low;
  o.pulse_high = high;
}

void ParseDemoSize(Options& o, const std::string& name, const std::string& value) {
  o.demo = true;
  if (value.empty()) return;
  const size_t x = value.find('x');
  int64_t w = 0, h = 0;
  if (x == std::string::npos || !hostsim::ParseInt(value.substr(0, x), 1, kMaxImageSide, w) ||
      !hostsim::ParseInt(value.substr(x + 1), 1, kMaxImageSide, h)) {
    Bad(name, value, "expected a size WxH, each side from 1 to " + std::to_string(kMaxImageSide));
  }
  const std::string too_large = FrameSizeProblem(w, h);
  if (!too_large.empty()) throw UsageError(name + "=" + value + " is " + too_large);
  o.demo_width = static_cast<int>(w);
  o.demo_height = static_cast<int>(h);
}

void ParseDownsample(Options& o, const std::string& name, const std::string& value) {
  const size_t comma = value.find(',');
  const std::string nx = value.substr(0, comma);
  const std::string ny = comma == std::string::npos ? nx : value.substr(comma + 1);
  int64_t x = 0, y = 0;
  if (!hostsim::ParseInt(nx, 1, 256, x) || !hostsim::ParseInt(ny, 1, 256, y)) {
    Bad(name, value, "expected a factor N or NX,NY from 1 (full resolution) to 256");
  }
  o.downsample_x = static_cast<uint32_t>(x);
  o.downsample_y = static_cast<uint32_t>(y);
}

Apply Control(std::optional<ControlOption> Options::*member) {
  return [member](Options& o, const std::string& name, const std::string& value) {
    ControlOption c;
    c.text = value;
    std::string error;
    if (!hostsim::ParseAnimated(value, c.value, error)) Bad(name, "\"" + value + "\"", error);
    o.*member = c;
  };
}

void ParseCenter(Options& o, const std::string& name, const std::string& value) {
  ControlOption c;
  c.text = value;
  std::string error;
  if (!hostsim::ParsePointAnimated(value, c.value, c.y, error))
    Bad(name, "\"" + value + "\"", error);
  o.center = c;
}

bool IsDemoSize(const std::string& next) {
  const size_t x = next.find('x');
  int64_t v = 0;
  return x != std::string::npos && hostsim::ParseInt(next.substr(0, x), 0, INT64_MAX, v) &&
         hostsim::ParseInt(next.substr(x + 1), 0, INT64_MAX, v);
}

bool IsBumpValue(const std::string& next) {
  return next == "on" || next == "off" || next == "0" || next == "1" ||
         (next.find(':') != std::string::npos && !next.empty() &&
          std::isdigit(static_cast<unsigned char>(next[0])));
}

// A checkbox: on by itself, or on/off, or keyframes of 0 and 1, which always hold: a
// checkbox has nothing between its two states.
void ParseBump(Options& o, const std::string& name, const std::string& value) {
  ControlOption c;
  c.text = value.empty() ? "on" : value;
  if (value.empty() || value == "on") {
    c.value = hostsim::Animated(1.0);
  } else if (value == "off") {
    c.value = hostsim::Animated(0.0);
  } else {
    const std::string quoted = name + "=" + value;
    std::string error;
    if (!hostsim::ParseAnimated(value, c.value, error)) throw UsageError(quoted + ": " + error);
    std::vector<hostsim::Key> keys = c.value.keys();
    if (c.value.IsConstant()) keys.push_back({0.0, c.value.At(0.0), true});
    for (size_t i = 0; i < keys.size(); ++i) {
      if (keys[i].value != 0.0 && keys[i].value != 1.0) {
        throw UsageError(
            quoted + ": " +
            (c.value.IsConstant() ? std::string("the value") : "key " + std::to_string(i + 1)) +
            " is neither 0 (off) nor 1 (on)");
      }
    }
    if (!c.value.IsConstant()) {
      for (hostsim::Key& k : keys) k.hold = true;
      c.value = hostsim::Animated(std::move(keys));
    }
  }
  o.bump = c;
}

// An option naming a file: the name may not be empty.
Apply FileName(std::string Options::*member) {
  return [member](Options& o, const std::string& name, const std::string& value) {
    if (value.empty()) throw UsageError(name + " needs a file name");
    o.*member = value;
  };
}

// A render writes one output: a second -o is a slip, not a change of mind.
void ParseOutput(Options& o, const std::string& name, const std::string& value) {
  if (!o.output.empty()) {
    throw UsageError(name + " " + value + ": the output is " + o.output +
                     " already; a render writes one output");
  }
  FileName (&Options::output)(o, name, value);
}

const std::vector<OptionSpec>& Specs() {
  static const std::vector<OptionSpec> specs = {
      {"--help", "-h", Arg::kNone, [](Options& o, auto&, auto&) { o.help = true; }},
      {"--output", "-o", Arg::kRequired, ParseOutput},
      {"--demo", nullptr, Arg::kOptional, ParseDemoSize, IsDemoSize},
      {"--frames", nullptr, Arg::kRequired, ParseFrames},
      {"--start", nullptr, Arg::kRequired,
       [](Options& o, const std::string& n, const std::string& v) {
         o.start = Int(n, v, 0, kMaxFrameNumber);
       }},
      {"--fps", nullptr, Arg::kRequired,
       [](Options& o, const std::string& n, const std::string& v) {
         hostsim::Ratio fps;
         if (!hostsim::ParseFrameRate(v, fps) || fps.value() > 1000) {
           Bad(n, v, "expected a frame rate such as 24, 29.97 or 30000/1001");
         }
         o.fps = fps;
       }},
      {"--time-scale", nullptr, Arg::kRequired,
       [](Options& o, const std::string& n, const std::string& v) {
         o.time_scale = static_cast<uint32_t>(Int(n, v, 1, INT32_MAX));
       }},
      {"--center", nullptr, Arg::kRequired, ParseCenter},
      {"--pulse", nullptr, Arg::kRequired, Control(&Options::pulse)},
      {"--span", nullptr, Arg::kRequired, Control(&Options::span)},
      {"--amplitude", nullptr, Arg::kRequired, Control(&Options::amplitude)},
      {"--bump", nullptr, Arg::kOptional, ParseBump, IsBumpValue},
      {"--quality", nullptr, Arg::kRequired,
       [](Options& o, const std::string& n, const std::string& v) {
         if (v == "draft") {
           o.quality = PF_Quality_LO;
         } else if (v == "best") {
           o.quality = PF_Quality_HI;
         } else {
           Bad(n, v, "expected draft or best");
         }
       }},
      {"--depth", nullptr, Arg::kRequired,
       [](Options& o, const std::string& n, const std::string& v) {
         if (v != "8" && v != "16" && v != "32") Bad(n, v, "expected 8, 16 or 32 bits");
         o.depth_bits = std::stoi(v);
       }},
      {"--downsample", nullptr, Arg::kRequired, ParseDownsample},
      {"--pixel-aspect", nullptr, Arg::kRequired,
       [](Options& o, const std::string& n, const std::string& v) {
         hostsim::Ratio aspect;
         if (!hostsim::ParseRatio(v, aspect) || aspect.num > INT32_MAX || aspect.value() > 100 ||
             aspect.value() < 0.01) {
           Bad(n, v, "expected a pixel aspect ratio such as 1, 0.9, 2 or 10/11");
         }
         o.pixel_aspect = aspect;
       }},
      {"--path", nullptr, Arg::kRequired,
       [](Options& o, const std::string& n, const std::string& v) {
         if (v == "smart") {
           o.path = RenderPath::kSmart;
         } else if (v == "classic") {
           o.path = RenderPath::kClassic;
         } else {
           Bad(n, v, "expected smart or classic");
         }
       }},
      {"--host-calls", nullptr, Arg::kNone, [](Options& o, auto&, auto&) { o.host_calls = true; }},
      {"--threads", nullptr, Arg::kRequired,
       [](Options& o, const std::string& n, const std::string& v) {
         o.threads = static_cast<unsigned>(Int(n, v, 0, 1024));
       }},
      {"--write-threads", nullptr, Arg::kRequired,
       [](Options& o, const std::string& n, const std::string& v) {
         o.write_threads = static_cast<unsigned>(Int(n, v, 0, 1024));
       }},
      {"--plugin", nullptr, Arg::kRequired, FileName(&Options::plugin)},
      {"--about", nullptr, Arg::kNone, [](Options& o, auto&, auto&) { o.about = true; }},
      {"--list-params", nullptr, Arg::kNone,
       [](Options& o, auto&, auto&) { o.list_params = true; }},
      {"--trace", nullptr, Arg::kRequired, FileName(&Options::trace)},
      {"--contact-sheet", nullptr, Arg::kRequired, FileName(&Options::contact_sheet)},
      {"--quiet", "-q", Arg::kNone, [](Options& o, auto&, auto&) { o.quiet = true; }},
      {"--version", nullptr, Arg::kNone, [](Options& o, auto&, auto&) { o.version = true; }},
      {"--skip-existing", nullptr, Arg::kNone,
       [](Options& o, auto&, auto&) { o.skip_existing = true; }},
      {"--codec", nullptr, Arg::kRequired,
       [](Options& o, const std::string& n, const std::string& v) {
         if (v.empty()) throw UsageError(n + " needs a codec's name");
         o.codec = v;
       }},
      {"--compression", nullptr, Arg::kRequired,
       [](Options& o, const std::string& n, const std::string& v) {
         if (v.empty()) throw UsageError(n + " needs a value");
         o.compression = v;
       }},
      {"--data-type", nullptr, Arg::kRequired,
       [](Options& o, const std::string& n, const std::string& v) {
         if (v != "half" && v != "float") Bad(n, v, "expected half or float");
         o.data_type = v;
       }},
      {"--colorspace", nullptr, Arg::kRequired,
       [](Options& o, const std::string& n, const std::string& v) {
         if (v.empty()) throw UsageError(n + " needs a colour space's name, or input");
         o.colorspace = v;
       }},
      {"--jpeg-quality", nullptr, Arg::kRequired,
       [](Options& o, const std::string& n, const std::string& v) {
         o.jpeg_quality = static_cast<int>(Int(n, v, 1, 100));
       }},
      {"--pulse-audio", nullptr, Arg::kRequired, FileName(&Options::pulse_audio)},
      {"--pulse-range", nullptr, Arg::kRequired, PulseRange},
      {"--pulse-audio-attack", nullptr, Arg::kRequired, Seconds(&Options::pulse_attack)},
      {"--pulse-audio-release", nullptr, Arg::kRequired, Seconds(&Options::pulse_release)},
  };
  return specs;
}

const OptionSpec* Find(const std::string& name) {
  for (const OptionSpec& s : Specs()) {
    if (name == s.name || (s.alias && name == s.alias)) return &s;
  }
  return nullptr;
}

// What a render needs once the options are read; what depends on the footage is checked
// once it is open.
void CheckComplete(const Options& o) {
  if (o.help || o.version || o.about || o.list_params) return;
  if (o.demo && !o.input.empty()) throw UsageError("give an INPUT or --demo, not both");
  if (!o.demo && o.input.empty()) throw UsageError("no INPUT given (an image, a sequence, a video or --demo)");
  if (o.output.empty()) throw UsageError("no output given (-o OUTPUT)");
  OutputPattern pattern;
  std::string error;
  if (!pattern.Parse(o.output, error)) throw UsageError(error);
  if (o.pulse_audio.empty()) {
    const char* needs = o.pulse_low           ? "--pulse-range"
                        : o.pulse_attack      ? "--pulse-audio-attack"
                        : o.pulse_release     ? "--pulse-audio-release"
                                              : nullptr;
    if (needs) throw UsageError(std::string(needs) + " shapes the pulse made by --pulse-audio, which is not given");
  } else if (o.pulse) {
    throw UsageError("give the pulse level by --pulse or by --pulse-audio, not both");
  }
}

}  // namespace

Options ParseCommandLine(const std::vector<std::string>& args) {
  Options o;
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      if (!o.input.empty()) throw UsageError("more than one INPUT given: " + arg);
      o.input = arg;
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    const size_t eq = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
    const std::string name = arg.substr(0, eq);
    const OptionSpec* option = Find(name);
    if (!option) throw UsageError("unknown option " + name);
    std::string value;
    if (eq != std::string::npos) {
      if (option->arg == Arg::kNone) throw UsageError(name + " takes no value");
      value = arg.substr(eq + 1);
      // An optional value left empty would read as no value at all.
      if (value.empty()) throw UsageError(name + "= needs a value after '='");
    } else if (option->arg == Arg::kRequired) {
      if (i + 1 >= args.size()) throw UsageError(name + " needs a value");
      value = args[++i];
    } else if (option->looks_like_value && i + 1 < args.size() &&
               option->looks_like_value(args[i + 1])) {
      throw UsageError(name + " takes its value after '=': write " + name + "=" + args[i + 1]);
    }
    option->apply(o, name, value);
  }
  CheckComplete(o);
  return o;
}

std::string UsageText() {
  return R"(usage: undulor-render [options] INPUT -o OUTPUT
       undulor-render [options] --demo[=WxH] -o OUTPUT
       undulor-render --about | --list-params | --version

Renders INPUT through the Undulor effect on the stand-in host. INPUT is an image, a
sequence (plate.####.exr, plate.%04d.exr) or a video (.mov, .mp4, .mkv ...). OUTPUT is
an image, a sequence with #### or %04d for the frame number, or a video.

Time
  --frames LIST          frames to render: N, A-B, every S-th A-BxS, or a list of these
                         (default: the footage's frames, or the first of a still)
  --start N              the frame at time 0 (default: a sequence's first frame, else 0);
                         frame f is at (f - N) / fps seconds, and shows the video's
                         picture of that time from its first picture on
  --fps R                frame rate: 24, 25, 30, 29.97, 30000/1001 ... (default: the
                         footage's, else 30); a video is sampled at it, its sound in step
  --time-scale N         host time units per second (default: from the rate); more
                         units sample the pulse history more finely

Controls: a constant, or keyframes T:V,T:V,... (T in seconds, 'h' after V holds)
  --center X,Y | T:X;Y,...   ripple centre in layer pixels (default: the layer's centre)
  --pulse V                  pulse level, the animated signal (default 100)
  --span V                   seconds a ring takes to reach the farthest corner (default 1)
  --amplitude V              strength in percent (default 100)
  --bump[=on|off|KEYS]       render the bump map instead of the distortion

The pulse from sound
  --pulse-audio FILE|input   key the pulse level by the loudness of a sound file (WAV,
                             FLAC, MP3, AAC ...) or of the input video's sound, a key a frame
  --pulse-range LOW,HIGH     the level of silence and of the loudest frame (default 0,100)
  --pulse-audio-attack S     seconds the level takes to rise to a louder frame (default 0)
  --pulse-audio-release S    and to fall to a quieter one (default 0)

Rendering
  --quality draft|best   host quality low or high (default best)
  --depth 8|16|32        bits per channel (default: the input's, 8 for --demo)
  --downsample N|NX,NY   render at 1/N resolution (default 1, full resolution)
  --pixel-aspect P       pixel aspect ratio: 1, 0.9, 2, 10/11 ... (default: the input's)
  --path smart|classic   the effect's render protocol (default smart when declared)
  --host-calls           the host's iteration and samplers a call a pixel, as any host
                         calls them, not the stand-in host's run suite (same pixels)
  --threads N            threads for the pixels of a frame (default 0: every core)
  --write-threads N      threads writing a sequence's files (default 0: one a core)
  --plugin PATH          the effect module (default: the one beside this tool)

Output
  --codec NAME           a video's codec: h264, prores, ffv1 (default: .mp4 H.264, .mov
                         ProRes 4444, .mkv and .avi FFV1)
  --compression C        PNG level 0-9; TIFF none, lzw, zip, packbits; OpenEXR none, rle,
                         zip, zips, piz, pxr24, b44, b44a, dwaa, dwab
  --data-type half|float OpenEXR's channels (default: a float input's, else half for 8
                         bits and float for more)
  --colorspace NAME|input
                         the frames' colour space: linear, sRGB, Rec709 ... or the input's
                         own (default: OpenEXR, HDR and float TIFF linear, other images
                         sRGB, PNM Rec709; a video the input video's, else Rec709)
  --jpeg-quality Q       1 to 100
  --skip-existing        frames whose files are there already are not rendered again
  --contact-sheet FILE   also write the rendered frames in one grid image
  --trace FILE           write every host call the effect makes, one JSON object a line

Information
  --about                print the effect's about text
  --list-params          print the effect's controls with their ranges and defaults
  --version              print the versions of this tool and of its libraries
  --quiet, -q            no progress bar and no summary
  --help, -h             this text
)";
}

}  // namespace undulor_render

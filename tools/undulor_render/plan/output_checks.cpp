#include "tools/undulor_render/plan/output_checks.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "tools/undulor_render/common/image_formats.h"
#include "tools/undulor_render/common/output_file.h"
#include "tools/undulor_render/common/tool_error.h"
#include "tools/undulor_render/footage/image_sequence.h"
#include "tools/undulor_render/output/sound_copy.h"

namespace undulor_render {

namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a name stands for: through every link when it exists, else its folder's
// real path and its name. Unresolvable folders are left as written; their own check
// speaks of them.
std::string Resolved(const std::string& path) {
  char buf[PATH_MAX];
  if (realpath(path.c_str(), buf)) return buf;
  if (realpath(FolderOf(path).c_str(), buf)) return std::string(buf) + "/" + NameOf(path);
  return path;
}

using FileId = std::pair<dev_t, ino_t>;

std::optional<FileId> IdOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

bool SameFile(const std::string& a, const std::string& b) {
  if (Resolved(a) == Resolved(b)) return true;
  // Hard links: two names of one file.
  const std::optional<FileId> ia = IdOf(a), ib = IdOf(b);
  return ia && ib && *ia == *ib;
}

// A single file the render reads or writes, for the collision check.
struct Named {
  std::string role;  // "the input", "the trace" ...
  std::string path;
  bool written = false;  // the render writes it; two files it only reads may be one
};

bool Renders(const FrameOutputs& o, long long frame) {
  return std::binary_search(o.sorted_frames.begin(), o.sorted_frames.end(), frame);
}

std::string OutputText(const FrameOutputs& o, long long frame) {
  return o.frames.has_frame_field()
             ? "frame " + std::to_string(frame) + " of the output " + o.frames.text()
             : "the output " + o.frames.text();
}

// The frame of the output that is the same file as `path`, if any.
std::optional<long long> FrameNamed(const FrameOutputs& o, const std::string& path) {
  const OutputPattern& frames = o.frames;
  if (!frames.has_frame_field()) {
    if (SameFile(frames.text(), path)) return o.sorted_frames.front();
    return std::nullopt;
  }
  std::optional<long long> frame;
  if (frames.FieldInName()) {
    // Folders may be written differently ("out/" and "./out/"): the names decide the
    // frame, the resolved paths whether it is the same file.
    OutputPattern name_only;
    std::string error;
    name_only.Parse(NameOf(frames.text()), error);
    frame = name_only.FrameOf(NameOf(path));
  } else {
    frame = frames.FrameOf(path);
  }
  if (!frame || !Renders(o, *frame)) return std::nullopt;
  if (!SameFile(frames.PathOf(*frame), path)) return std::nullopt;
  return frame;
}

// An input sequence's files against the frames to be written: a frame's file that
// already exists may be one of them, however it is named.
void CheckSequenceInput(const ImageSequence& input, const std::string& pattern,
                        const FrameOutputs& o) {
  std::map<FileId, long long> inputs;
  for (long long frame : input.frames_on_disk()) {
    if (const std::optional<FileId> id = IdOf(input.PathOf(frame))) inputs.emplace(*id, frame);
  }
  for (long long frame : o.sorted_frames) {
    const std::optional<FileId> id = IdOf(o.PathOf(frame));
    const auto it = id ? inputs.find(*id) : inputs.end();
    if (it != inputs.end()) {
      throw UsageError("frame " + std::to_string(it->second) + " of the input " + pattern +
                       " and " + OutputText(o, frame) + " are the same file");
    }
    if (o.video) break;  // one file for every frame
  }
}

void CheckNoCollision(const Options& options, const Footage& input, const FrameOutputs& o) {
  std::vector<Named> files;
  if (!options.demo && input.info().kind != FootageKind::kSequence) {
    files.push_back({"the input", options.input});
  }
  if (!options.pulse_audio.empty() && options.pulse_audio != "input") {
    files.push_back({"the sound", options.pulse_audio});
  }
  if (!o.contact_sheet.empty()) files.push_back({"the contact sheet", o.contact_sheet, true});
  if (!o.trace.empty()) files.push_back({"the trace", o.trace, true});
  if (const auto* sequence = dynamic_cast<const ImageSequence*>(&input)) {
    CheckSequenceInput(*sequence, options.input, o);
  }
  for (size_t i = 0; i < files.size(); ++i) {
    const Named& f = files[i];
    if (const std::optional<long long> frame = FrameNamed(o, f.path)) {
      throw UsageError(f.role + " " + f.path + " and " + OutputText(o, *frame) +
                       " are the same file");
    }
    for (size_t j = 0; j < i; ++j) {
      if ((files[j].written || f.written) && SameFile(files[j].path, f.path)) {
        throw UsageError(files[j].role + " " + files[j].path + " and " + f.role + " " + f.path +
                         " are the same file");
      }
    }
  }
}

void CheckNotAFolder(const std::string& path, const std::string& what) {
  struct stat st {};
  if (!path.empty() &&
      (path.back() == '/' || (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))) {
    throw Failure(what + " " + path + " is a folder; name a file in it");
  }
}

// Options that apply to one kind of output only.
void CheckOptionsApply(const Options& o, const FrameOutputs& outputs) {
  const std::string& name = outputs.frames.text();
  if (outputs.video) {
    const char* image_only = !o.compression.empty() ? "--compression"
                             : !o.data_type.empty() ? "--data-type"
                             : o.jpeg_quality       ? "--jpeg-quality"
                                                    : nullptr;
    if (image_only) {
      throw UsageError(std::string(image_only) + " applies to image files, not to the video " +
                       name);
    }
  } else if (!o.codec.empty()) {
    throw UsageError("--codec " + o.codec + " applies to a video output, not to " + name);
  }
}

// A video's sound: the input video's own, untouched; else the sound the pulse follows.
void ChooseSound(const Options& o, const RenderPlan& plan, const Footage& input,
                 FrameOutputs& outputs) {
  const FootageInfo& info = input.info();
  const bool own = info.kind == FootageKind::kVideo && info.has_audio;
  const bool pulse = !o.pulse_audio.empty() && o.pulse_audio != "input";
  if (!own && !pulse) return;
  const std::string source = own ? o.input : o.pulse_audio;
  if (!plan.frames.consecutive()) {
    outputs.sound_note = "the sound of " + source + " is left out: the frames are not consecutive";
    return;
  }
  const std::string& video = outputs.frames.text();
  const std::string problem =
      SoundCopyProblem(source, av_guess_format(nullptr, video.c_str(), nullptr));
  if (!problem.empty()) {
    if (own) {
      throw UsageError("cannot copy the sound of the input into " + video + ": " + problem);
    }
    outputs.sound_note = "the sound of " + source + " is left out: " + problem;
    return;
  }
  // The sound's time at the first frame: the frame's time, on the input's clock for its
  // own sound (whose first picture may be well after 0, as in MPEG transport streams).
  const long long offset = plan.frames.front() - plan.start;
  outputs.sound_from = source;
  outputs.sound_start =
      (own ? info.start_seconds : 0) + double(offset) * plan.fps.den / plan.fps.num;
  outputs.sound_note = "copied from " + source;
}

}  // namespace

FrameOutputs CheckOutputNames(const Options& o, const RenderPlan& plan, const Footage& input) {
  FrameOutputs outputs;
  outputs.video = IsVideoName(o.output);
  if (outputs.video) {
    outputs.frames = OutputPattern::Literal(o.output);
  } else {
    std::string error;
    outputs.frames.Parse(o.output, error);
  }
  outputs.sorted_frames = plan.frames.frames();
  std::sort(outputs.sorted_frames.begin(), outputs.sorted_frames.end());
  outputs.contact_sheet = o.contact_sheet;
  outputs.trace = o.trace;
  outputs.quiet = o.quiet;
  outputs.skip_existing = o.skip_existing;
  outputs.write_threads = o.write_threads;
  CheckOptionsApply(o, outputs);

  // The name's own faults before those of its use, so that one name is refused alike
  // for one frame and for many.
  const std::string first = outputs.PathOf(plan.frames.front());
  CheckNotAFolder(first, "output");
  const FootageInfo& info = input.info();
  if (outputs.video) {
    outputs.codec = ChooseVideoCodec(first, o.codec);
    outputs.colour = ChooseColour(o.colorspace, info, plan.bump_map, {first, nullptr, {}});
  } else {
    const ImageFormat& format = OutputFormatFor(first);
    ImageSettings& s = outputs.image_settings;
    s.compression = o.compression;
    s.data_type = o.data_type;
    s.jpeg_quality = o.jpeg_quality;
    CheckImageSettings(format, s, first);
    // OpenEXR's channels follow a float input's: a half-float plate stays half.
    if (!s.data_type.empty()) {
      outputs.data_type_why = "--data-type asks";
    } else if (std::strcmp(format.library_name, "openexr") == 0 && info.bits == 32) {
      s.data_type = info.half ? "half" : "float";
      outputs.data_type_why = "the input's";
    }
    outputs.colour = ChooseColour(o.colorspace, info, plan.bump_map,
                                  {first, &format, StoredType(format, s, plan.bits)});
  }
  if (!outputs.video && plan.frames.count() > 1 && !outputs.frames.has_frame_field()) {
    throw UsageError("output \"" + o.output + "\" has no frame field (#### or %04d) for " +
                     std::to_string(plan.frames.count()) + " frames");
  }
  CheckOutputFolder(first, "output");
  if (!o.contact_sheet.empty()) {
    CheckNotAFolder(o.contact_sheet, "contact sheet");
    CheckOutputFolder(o.contact_sheet, "contact sheet");
    const ImageFormat& format = OutputFormatFor(o.contact_sheet);
    outputs.sheet_colour = ChooseColour(
        "", info, plan.bump_map, {o.contact_sheet, &format, ChannelTypeFor(format, plan.bits)});
  }
  if (!o.trace.empty()) {
    CheckNotAFolder(o.trace, "trace");
    CheckOutputFolder(o.trace, "trace");
  }
  CheckNoCollision(o, input, outputs);
  if (outputs.video) ChooseSound(o, plan, input, outputs);
  return outputs;
}

OIIO::TypeDesc CheckOutputsHold(const FrameOutputs& outputs, const ImageSettings& images,
                                const FrameShape& frame, const FrameShape& sheet) {
  OIIO::TypeDesc stored;
  if (!outputs.video) {
    stored = ImageWriter::Check(outputs.PathOf(outputs.sorted_frames.front()), frame, images);
  }
  if (!outputs.contact_sheet.empty()) ImageWriter::Check(outputs.contact_sheet, sheet);
  return stored;
}

}  // namespace undulor_render

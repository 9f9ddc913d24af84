#include "tools/undulor_render/output_checks.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <optional>
#include <vector>

#include "tools/undulor_render/image_formats.h"
#include "tools/undulor_render/output_file.h"
#include "tools/undulor_render/tool_error.h"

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

bool SameFile(const std::string& a, const std::string& b) {
  if (Resolved(a) == Resolved(b)) return true;
  // Hard links: two names of one file.
  struct stat sa {
  }, sb{};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// A single file the render reads or writes, for the collision check.
struct Named {
  std::string role;  // "the input", "the trace" ...
  std::string path;
};

// The frame of the output pattern that is the same file as `path`, if any.
std::optional<long long> FrameNamed(const FrameOutputs& o, const std::string& path) {
  const OutputPattern& frames = o.frames;
  if (!frames.has_frame_field()) {
    if (SameFile(frames.text(), path)) return o.first_frame;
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
  if (!frame || *frame < o.first_frame || *frame > o.last_frame) return std::nullopt;
  if (!SameFile(frames.PathOf(*frame), path)) return std::nullopt;
  return frame;
}

void CheckNoCollision(const Options& options, const FrameOutputs& o) {
  std::vector<Named> files;
  if (!options.demo) files.push_back({"the input", options.input});
  if (!o.contact_sheet.empty()) files.push_back({"the contact sheet", o.contact_sheet});
  if (!o.trace.empty()) files.push_back({"the trace", o.trace});
  for (size_t i = 0; i < files.size(); ++i) {
    const Named& f = files[i];
    if (const std::optional<long long> frame = FrameNamed(o, f.path)) {
      const std::string output =
          o.frames.has_frame_field()
              ? "frame " + std::to_string(*frame) + " of the output " + o.frames.text()
              : "the output " + o.frames.text();
      throw UsageError(f.role + " " + f.path + " and " + output + " are the same file");
    }
    for (size_t j = 0; j < i; ++j) {
      if (SameFile(files[j].path, f.path)) {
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

}  // namespace

FrameOutputs CheckOutputNames(const Options& o) {
  FrameOutputs outputs;
  std::string error;
  outputs.frames.Parse(o.output, error);
  outputs.first_frame = o.first_frame;
  outputs.last_frame = o.last_frame;
  outputs.contact_sheet = o.contact_sheet;
  outputs.trace = o.trace;
  outputs.quiet = o.quiet;

  const std::string first = outputs.frames.PathOf(o.first_frame);
  CheckNotAFolder(first, "output");
  CheckOutputFolder(first, "output");
  OutputFormatFor(first);
  if (!o.contact_sheet.empty()) {
    CheckNotAFolder(o.contact_sheet, "contact sheet");
    CheckOutputFolder(o.contact_sheet, "contact sheet");
    OutputFormatFor(o.contact_sheet);
  }
  if (!o.trace.empty()) {
    CheckNotAFolder(o.trace, "trace");
    CheckOutputFolder(o.trace, "trace");
  }
  CheckNoCollision(o, outputs);
  return outputs;
}

OIIO::TypeDesc CheckOutputsHold(const FrameOutputs& outputs, const FrameShape& frame,
                                const FrameShape& sheet) {
  const OIIO::TypeDesc stored =
      ImageWriter::Check(outputs.frames.PathOf(outputs.first_frame), frame);
  if (!outputs.contact_sheet.empty()) ImageWriter::Check(outputs.contact_sheet, sheet);
  return stored;
}

}  // namespace undulor_render

// --trace: every host call the effect makes, one JSON object a line, written as the
// frames go so that a long render does not hold them all. A stop keeps what was
// written so far.
#pragma once

#include <string>

#include "hostsim/trace.h"
#include "tools/undulor_render/common/output_file.h"

namespace undulor_render {

class TraceWriter {
 public:
  // Throws a failure when the file cannot be made.
  explicit TraceWriter(const std::string& path);

  // A line of the tool's own: `json` is one JSON object.
  void Note(const std::string& json);
  // Appends the events recorded so far and clears them from `trace`.
  void Drain(hostsim::Trace& trace);
  // Closes the file under its final name; throws a failure if any of it was lost.
  void Commit();

 private:
  void WriteLine(const std::string& line);

  OutputFile file_;
};

}  // namespace undulor_render

// --trace: every host call the effect makes, one JSON object a line, written as the
// frames go so that a long render does not hold them all.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "hostsim/trace.h"
#include "tools/undulor_render/output_file.h"

namespace undulor_render {

class TraceWriter {
 public:
  // Throws a failure when the file cannot be made.
  explicit TraceWriter(const std::string& path);
  ~TraceWriter();
  TraceWriter(const TraceWriter&) = delete;
  TraceWriter& operator=(const TraceWriter&) = delete;

  // Appends the events recorded so far and clears them from `trace`.
  void Drain(hostsim::Trace& trace);
  // Closes the file under its final name.
  void Commit();

 private:
  OutputFile file_;
  std::FILE* out_ = nullptr;
};

}  // namespace undulor_render

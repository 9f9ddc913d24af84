#include "tools/undulor_render/trace_writer.h"

#include <cerrno>

namespace undulor_render {

TraceWriter::TraceWriter(const std::string& path) : file_(path, OnStop::kKeep) {}

void TraceWriter::Drain(hostsim::Trace& trace) {
  for (const hostsim::TraceEvent& e : trace.Events()) {
    // One write a line: a stop flushes whole lines only.
    const std::string line = hostsim::ToJsonLine(e) + "\n";
    if (std::fwrite(line.data(), 1, line.size(), file_.stream()) != line.size()) {
      file_.NoteError(errno);
    }
  }
  trace.Clear();
}

void TraceWriter::Commit() { file_.Commit(); }

}  // namespace undulor_render

#include "tools/undulor_render/run/trace_writer.h"

#include <cerrno>
#include <cstdio>

namespace undulor_render {

TraceWriter::TraceWriter(const std::string& path) : file_(path, OnStop::kKeep) {}

void TraceWriter::Note(const std::string& json) { WriteLine(json + "\n"); }

void TraceWriter::Drain(hostsim::Trace& trace) {
  for (const hostsim::TraceEvent& e : trace.Events()) WriteLine(hostsim::ToJsonLine(e) + "\n");
  trace.Clear();
}

void TraceWriter::WriteLine(const std::string& line) {
  // One write a line: a stop flushes whole lines only.
  if (std::fwrite(line.data(), 1, line.size(), file_.stream()) != line.size()) {
    file_.NoteError(errno);
  }
}

void TraceWriter::Commit() { file_.Commit(); }

}  // namespace undulor_render

#include "tools/undulor_render/trace_writer.h"

#include <cerrno>
#include <cstring>

#include "tools/undulor_render/tool_error.h"

namespace undulor_render {

TraceWriter::TraceWriter(const std::string& path) : file_(path) {
  out_ = std::fopen(file_.temporary_path().c_str(), "w");
  if (!out_) throw Failure("cannot write trace " + path + ": " + std::strerror(errno));
}

TraceWriter::~TraceWriter() {
  if (out_) std::fclose(out_);
}

void TraceWriter::Drain(hostsim::Trace& trace) {
  for (const hostsim::TraceEvent& e : trace.Events()) {
    const std::string line = hostsim::ToJsonLine(e) + "\n";
    std::fwrite(line.data(), 1, line.size(), out_);
  }
  trace.Clear();
}

void TraceWriter::Commit() {
  const bool failed = std::ferror(out_) != 0;
  const bool closed = std::fclose(out_) == 0;
  out_ = nullptr;
  if (failed || !closed) throw Failure("cannot write trace " + file_.path());
  file_.Commit();
}

}  // namespace undulor_render

// The open hosts and FFmpeg's tools as real processes: run with the filter's folder in
// FREI0R_PATH, their output kept. A host that is not installed fails the test.
#pragma once

#include <string>
#include <vector>

#include "render_tool/run_tool.h"

namespace frei0r_test {

// `argv[0]` looked up in PATH; `environment` adds or replaces NAME=VALUE entries, and a
// bare NAME removes that variable.
render_tool_test::ToolRun RunProgram(const std::vector<std::string>& argv,
                                     const std::vector<std::string>& environment = {});

// The environment every host runs in: this build's filter alone on the frei0r path, and
// GStreamer's registry in `scratch`, made afresh for the filter built now.
std::vector<std::string> HostEnvironment(const std::string& scratch);

// For a sanitizer build's filter: its runtimes preloaded into the host, whose own leaks
// are not the filter's. Empty for a release build.
std::vector<std::string> SanitizerEnvironment();

// The lines of `text` that contain `part`.
int CountLines(const std::string& text, const std::string& part);

}  // namespace frei0r_test

// The tool's two kinds of failure and their exit statuses. Thrown anywhere in the tool,
// caught once in main, printed as one line on standard error.
#pragma once

#include <stdexcept>
#include <string>

namespace undulor_render {

constexpr int kExitFailure = 1;  // the input, the module, the effect or a file let us down
constexpr int kExitUsage = 2;    // the command line asks for something we cannot do

class ToolError : public std::runtime_error {
 public:
  ToolError(int status, const std::string& message)
      : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

inline ToolError UsageError(const std::string& message) { return {kExitUsage, message}; }
inline ToolError Failure(const std::string& message) { return {kExitFailure, message}; }

}  // namespace undulor_render

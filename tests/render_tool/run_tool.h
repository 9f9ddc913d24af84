// Runs undulor-render as a real process and keeps what it said; a scratch folder per test.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace render_tool_test {

struct ToolRun {
  int status = -1;    // the exit status; 128 + n when killed by signal n
  bool crashed = false;
  std::string out, err;
  std::string terminal;  // what it wrote to its terminal, when run on one
};

// Where the program's standard output and error go: files of their own (ToolRun's out
// and err), or one pseudo-terminal, as a user's shell gives it (ToolRun's terminal).
enum class Output { kFiles, kTerminal };

// In `cwd` when given, else in the test's own folder.
ToolRun RunTool(const std::vector<std::string>& args, const std::string& cwd = "");

// `argv` (argv[0] the program's path) run with a terminal of 80 columns for its standard
// input, output and error, as from a user's shell: `out` is all the terminal showed,
// as the program wrote it; `err` stays empty.
ToolRun RunInTerminal(const std::vector<std::string>& argv, const std::string& cwd = "");
// undulor-render so.
ToolRun RunToolInTerminal(const std::vector<std::string>& args, const std::string& cwd = "");

class ScratchDir;

// A program and its arguments, argv[0] its path.
struct Program {
  std::vector<std::string> argv;
};

// The program started and left running, for a test that acts on it while it works.
class RunningTool {
 public:
  explicit RunningTool(const std::vector<std::string>& args, const std::string& cwd = "",
                       Output output = Output::kFiles);
  // Kills it if it was not waited for.
  ~RunningTool();
  RunningTool(const RunningTool&) = delete;
  RunningTool& operator=(const RunningTool&) = delete;

  // Any program so, `argv[0]` its path.
  RunningTool(const Program& program, const std::string& cwd, Output output);

  int pid() const { return pid_; }
  // What it wrote to its terminal so far.
  std::string TerminalSoFar() const;
  // Until it ends.
  ToolRun Wait();
  // The signal that ended it, after Wait; 0 if it exited.
  int signal() const { return signal_; }

 private:
  struct Terminal;

  std::string out_path_, err_path_;
  std::unique_ptr<ScratchDir> io_;
  std::unique_ptr<Terminal> terminal_;
  int pid_ = -1;
  int signal_ = 0;
};

// A fresh empty folder under the test's temporary folder, removed by the destructor.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // Names in the folder, sorted, hidden ones included.
  std::vector<std::string> List() const;

 private:
  std::string path_;
};

// A case's description as a test name: "8-bit best" becomes "8_bit_best". One test a
// case lets them run side by side.
std::string TestName(const std::string& description);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

}  // namespace render_tool_test

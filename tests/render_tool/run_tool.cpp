#include "run_tool.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace render_tool_test {

namespace {

// The stop signals as a shell started from a terminal leaves them, whatever the test
// runner ignores.
void DefaultSignals(posix_spawnattr_t* attributes) {
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(attributes, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(attributes, &none);
  posix_spawnattr_setflags(attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

ToolRun RunFromStatus(int wstatus) {
  ToolRun run;
  if (WIFEXITED(wstatus)) {
    run.status = WEXITSTATUS(wstatus);
  } else {
    run.crashed = true;
    run.status = 128 + WTERMSIG(wstatus);
  }
  return run;
}

// The renderer's path, then `args`.
std::vector<std::string> WithRenderer(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {UNDULOR_RENDER_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

}  // namespace

// The parent's side of a pseudo-terminal, 80 columns wide, read on a thread of its own so that the
// program never waits for room to write.
struct RunningTool::Terminal {
  int parent = -1, child = -1;
  mutable std::mutex mutex;
  std::string text;
  std::thread reader;

  Terminal() {
    struct winsize size {};
    size.ws_col = 80;
    size.ws_row = 24;
    if (openpty(&parent, &child, nullptr, nullptr, &size) != 0) {
      throw std::runtime_error("cannot open a pseudo-terminal");
    }
    // The bytes as the program writes them: no line discipline between.
    struct termios raw {};
    tcgetattr(child, &raw);
    cfmakeraw(&raw);
    tcsetattr(child, TCSANOW, &raw);
  }
  void Start() {
    close(child);  // the program holds it now; its end reads as the end of the terminal
    child = -1;
    reader = std::thread([this] {
      char buf[4096];
      for (ssize_t n; (n = read(parent, buf, sizeof buf)) > 0;) {
        std::lock_guard<std::mutex> lock(mutex);
        text.append(buf, size_t(n));
      }
    });
  }
  ~Terminal() {
    if (child >= 0) close(child);
    if (reader.joinable()) reader.join();
    close(parent);
  }
};

RunningTool::RunningTool(const std::vector<std::string>& args, const std::string& cwd,
                         Output output)
    : RunningTool(Program{WithRenderer(args)}, cwd, output) {}

RunningTool::RunningTool(const Program& program, const std::string& cwd, Output output)
    : io_(std::make_unique<ScratchDir>()) {
  const std::vector<std::string>& argv_strings = program.argv;
  out_path_ = *io_ / "stdout";
  err_path_ = *io_ / "stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output == Output::kTerminal) {
    terminal_ = std::make_unique<Terminal>();
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
      posix_spawn_file_actions_adddup2(&actions, terminal_->child, fd);
    }
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  DefaultSignals(&attributes);

  std::vector<std::string> strings = argv_strings;
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) throw std::runtime_error("cannot start " + argv_strings.front());
  pid_ = pid;
  if (terminal_) terminal_->Start();
}

std::string RunningTool::TerminalSoFar() const {
  if (!terminal_) return "";
  std::lock_guard<std::mutex> lock(terminal_->mutex);
  return terminal_->text;
}

RunningTool::~RunningTool() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

ToolRun RunningTool::Wait() {
  int wstatus = 0;
  waitpid(pid_, &wstatus, 0);
  pid_ = -1;
  ToolRun run = RunFromStatus(wstatus);
  if (run.crashed) signal_ = run.status - 128;
  if (terminal_) {
    terminal_->reader.join();  // the program, and all it started, have closed the terminal
    run.terminal = terminal_->text;
  } else {
    run.out = ReadFile(out_path_);
    run.err = ReadFile(err_path_);
  }
  return run;
}

ToolRun RunTool(const std::vector<std::string>& args, const std::string& cwd) {
  return RunningTool(args, cwd).Wait();
}

ToolRun RunInTerminal(const std::vector<std::string>& argv, const std::string& cwd) {
  ToolRun run = RunningTool(Program{argv}, cwd, Output::kTerminal).Wait();
  run.out = std::move(run.terminal);
  return run;
}

ToolRun RunToolInTerminal(const std::vector<std::string>& args, const std::string& cwd) {
  return RunInTerminal(WithRenderer(args), cwd);
}

ScratchDir::ScratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/undulor-render-test-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> ScratchDir::List() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string TestName(const std::string& description) {
  std::string name;
  for (char c : description) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

}  // namespace render_tool_test

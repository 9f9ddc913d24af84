#include "host_programs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace frei0r_test {

render_tool_test::ToolRun RunProgram(const std::vector<std::string>& argv,
                                     const std::vector<std::string>& environment) {
  render_tool_test::ScratchDir io;
  const std::string out_path = io / "stdout", err_path = io / "stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);

  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const std::string& change : environment) {
      const std::string name = change.substr(0, change.find('='));
      replaced |= entry.compare(0, name.size() + 1, name + "=") == 0;
    }
    if (!replaced) env_strings.push_back(entry);
  }
  for (const std::string& change : environment) {
    if (change.find('=') != std::string::npos) env_strings.push_back(change);
  }
  std::vector<char*> envp, args;
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_copy = argv;
  for (std::string& s : argv_copy) args.push_back(s.data());
  args.push_back(nullptr);

  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    throw std::runtime_error("cannot run " + argv[0] + " (" + std::strerror(rc) +
                             "): scripts/setup installs the hosts");
  }
  render_tool_test::ToolRun run;
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) {
    run.status = WEXITSTATUS(status);
  } else {
    run.crashed = true;
    run.status = 128 + WTERMSIG(status);
  }
  run.out = render_tool_test::ReadFile(out_path);
  run.err = render_tool_test::ReadFile(err_path);
  return run;
}

std::vector<std::string> HostEnvironment(const std::string& scratch) {
  std::string dir = UNDULOR_FREI0R_PATH;
  dir.erase(dir.find_last_of('/'));
  // Numbers on command lines are read in the C locale whatever the user's.
  std::vector<std::string> env = {"FREI0R_PATH=" + dir,
                                  "GST_REGISTRY=" + scratch + "/gst-registry.bin", "LC_ALL=C"};
  const std::vector<std::string> sanitizers = SanitizerEnvironment();
  env.insert(env.end(), sanitizers.begin(), sanitizers.end());
  return env;
}

std::vector<std::string> SanitizerEnvironment() {
  const std::string preload = UNDULOR_HOST_PRELOAD;
  if (preload.empty()) return {};
  return {"LD_PRELOAD=" + preload, "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"};
}

int CountLines(const std::string& text, const std::string& part) {
  std::istringstream lines(text);
  int n = 0;
  for (std::string line; std::getline(lines, line);) n += line.find(part) != std::string::npos;
  return n;
}

}  // namespace frei0r_test

// Out of memory inside a host's process: the frame passes through with a line, and the
// host goes on. Run in a child process whose address space is capped, after the filter
// and the frames it is handed were made. (Not under the sanitizers, whose shadow memory
// no cap leaves room for.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "address_space.h"
#include "expected_frames.h"
#include "filter_library.h"

namespace frei0r_test {
namespace {

using undulor_test::AddressSpace;

// In the child: 0 when the frame came through unchanged.
int RenderUnderCap() {
  FilterLibrary& filter = Filter();
  {
    // The shared pool's threads and their stacks before the cap.
    FilterInstance small(filter, 64, 48);
    small.Update(0, TestFrame(64, 48));
  }
  constexpr unsigned kSize = 2048;  // 16 MB a world; the filter makes two
  FilterInstance big(filter, kSize, kSize);
  big.Set("pulse_keys", "0:0,0.1:100");
  const std::vector<uint32_t> in = TestFrame(kSize, kSize);
  std::vector<uint32_t> out(in.size(), 0);
  rlimit cap{};
  cap.rlim_cur = cap.rlim_max = rlim_t(AddressSpace() + (8 << 20));
  if (setrlimit(RLIMIT_AS, &cap) != 0) return 2;
  filter.update(big.get(), 0.2, in.data(), out.data());
  return out == in ? 0 : 1;
}

TEST(Frei0rFilter, OutOfMemoryPassesTheFrameThrough) {
  const std::string err_path = testing::TempDir() + "frei0r_out_of_memory_stderr";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, STDERR_FILENO);
    _exit(RenderUnderCap());
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  std::ifstream err(err_path);
  std::stringstream said;
  said << err.rdbuf();
  ASSERT_TRUE(WIFEXITED(status)) << "the filter crashed: " << said.str();
  EXPECT_EQ(WEXITSTATUS(status), 0) << said.str();
  EXPECT_NE(said.str().find("undulor: frame at 0.2 s: out of memory; the frame is passed "
                            "through unchanged"),
            std::string::npos)
      << said.str();
}

}  // namespace
}  // namespace frei0r_test

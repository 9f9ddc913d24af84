// The test process's own memory, for the tests that cap it to see a plug-in fail a frame
// for want of memory rather than the program.
#pragma once

#include <fstream>
#include <string>

namespace undulor_test {

// The process's address space in bytes, from /proc; -1 where it says none.
inline long long AddressSpace() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    long long kb = 0;
    if (key == "VmSize:" && status >> kb) return kb * 1024;
  }
  return -1;
}

}  // namespace undulor_test

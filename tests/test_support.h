// Shared fixtures: a stand-in host running the linked-in effect.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "entry/main_entry.h"
#include "hostsim/host.h"

namespace undulor_test {

inline std::unique_ptr<hostsim::Host> MakeHost(const hostsim::HostSettings& settings = {}) {
  return std::make_unique<hostsim::Host>(&MainEntry, settings);
}

// A host with GLOBAL_SETUP and PARAMS_SETUP done.
inline std::unique_ptr<hostsim::Host> MakeSetUpHost(const hostsim::HostSettings& settings = {}) {
  auto host = MakeHost(settings);
  EXPECT_EQ(host->Setup(), PF_Err_NONE);
  return host;
}

// The bytes of a string, for byte-exact comparisons and readable failures.
inline std::string Hex(const std::string& s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace undulor_test

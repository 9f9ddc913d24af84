// The host's reader of registration resources, on any bytes: it must never read outside
// them, must say why it refuses, and what it accepts must fit in what it was given.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_check.h"
#include "hostsim/pipl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hostsim::PiPL pipl;
  std::string error;
  if (!hostsim::ParsePiPL(data, size, pipl, error)) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  // Each property costs its 16-byte head and its data at least.
  size_t bytes = 0;
  for (const hostsim::PiPLProperty& p : pipl.properties) bytes += 16 + p.data.size();
  FUZZ_CHECK(bytes <= size);

  hostsim::EffectRegistration registration;
  error.clear();
  if (!hostsim::ReadRegistration(pipl, registration, error)) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  FUZZ_CHECK(pipl.Find(hostsim::FourCC("kind")) != nullptr);
  return 0;
}

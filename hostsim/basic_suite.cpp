// The basic suite: named suites acquired and released by name and version.
#include <cstdlib>
#include <cstring>

#include "hostsim/host_state.h"
#include "hostsim/unimplemented.h"

namespace hostsim {

namespace {

constexpr SPErr kSuiteNotFoundError = 0x53214664;  // 'S!Fd'
constexpr SPErr kNoHostError = 0x21686F73;         // no host runs a command on this thread

SPErr AcquireSuite(const char* name, int32_t version, const void** suite) {
  HostState* state = CurrentHost();
  if (!state) return kNoHostError;
  if (!suite || !name) return kSuiteNotFoundError;
  *suite = nullptr;
  SPErr err = state->faults.OnCall(HostCall::kAcquireSuite);
  const std::pair<std::string, int32_t> key(name, version);
  const auto it = state->suite_registry.find(key);
  // The run suite is the stand-in host's own, offered only when the settings say so.
  const bool offered = it != state->suite_registry.end() &&
                       (it->second != RunSuite() || state->settings.inline_suite);
  if (!err && (!offered || state->faults.SuiteWithheld(name))) {
    err = kSuiteNotFoundError;
  }
  const bool null_suite = !err && state->faults.SuiteNulled(name);
  state->trace.Record(EventBuilder(HostCall::kAcquireSuite)
                          .Str("name", name)
                          .Int("version", version)
                          .Int("null", null_suite)
                          .Done(err));
  if (err || null_suite) return err;
  *suite = it->second;
  ++state->suites_held[key];
  return 0;
}

SPErr ReleaseSuite(const char* name, int32_t version) {
  HostState* state = CurrentHost();
  if (!state) return kNoHostError;
  if (!name) return kSuiteNotFoundError;
  const SPErr err = state->faults.OnCall(HostCall::kReleaseSuite);
  state->trace.Record(
      EventBuilder(HostCall::kReleaseSuite).Str("name", name).Int("version", version).Done(err));
  // A refused release still releases: the effect cannot do anything else with it.
  auto it = state->suites_held.find({name, version});
  if (it != state->suites_held.end() && it->second > 0) {
    --it->second;
  } else {
    ++state->stray_releases;
  }
  return err;
}

int32_t IsEqual(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

SPErr AllocateBlock(size_t size, void** block) {
  if (!block) return kSuiteNotFoundError;
  *block = std::malloc(size ? size : 1);
  return *block ? 0 : PF_Err_OUT_OF_MEMORY;
}

SPErr FreeBlock(void* block) {
  std::free(block);
  return 0;
}

SPErr ReallocateBlock(void* block, size_t new_size, void** new_block) {
  if (!new_block) return kSuiteNotFoundError;
  void* p = std::realloc(block, new_size ? new_size : 1);
  if (!p) return PF_Err_OUT_OF_MEMORY;
  *new_block = p;
  return 0;
}

}  // namespace

void InstallBasicSuite(SPBasicSuite& basic) {
  basic.AcquireSuite = AcquireSuite;
  basic.ReleaseSuite = ReleaseSuite;
  basic.IsEqual = IsEqual;
  basic.AllocateBlock = AllocateBlock;
  basic.FreeBlock = FreeBlock;
  basic.ReallocateBlock = ReallocateBlock;
  basic.Undefined = HOSTSIM_UNIMPLEMENTED(decltype(basic.Undefined), "SPBasicSuite::Undefined");
}

}  // namespace hostsim

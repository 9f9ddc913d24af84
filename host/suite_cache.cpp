#include "host/suite_cache.h"

namespace {

struct SlotName {
  const char* name;
  int32_t version;
};

// Indexed by SuiteInfo<...>::kSlot.
constexpr SlotName kSlotNames[] = {
    {SuiteInfo<PF_Sampling8Suite1>::kName, SuiteInfo<PF_Sampling8Suite1>::kVersion},
    {SuiteInfo<PF_Sampling16Suite1>::kName, SuiteInfo<PF_Sampling16Suite1>::kVersion},
    {SuiteInfo<PF_SamplingFloatSuite1>::kName, SuiteInfo<PF_SamplingFloatSuite1>::kVersion},
    {SuiteInfo<PF_iterateFloatSuite1>::kName, SuiteInfo<PF_iterateFloatSuite1>::kVersion},
    {SuiteInfo<HostsimRunSuite1>::kName, SuiteInfo<HostsimRunSuite1>::kVersion},
};

}  // namespace

SuiteCache::SuiteCache(SPBasicSuite* basic) : basic_(basic) {
  static_assert(sizeof(kSlotNames) / sizeof(kSlotNames[0]) == kSlotCount);
  if (!basic_) throw kSuiteMissingErr;
}

const void* SuiteCache::Acquire(const char* name, int32_t version) {
  const void* suite = nullptr;
  if (basic_->AcquireSuite(name, version, &suite) != 0 || !suite) throw kSuiteMissingErr;
  return suite;
}

const void* SuiteCache::TryAcquire(const char* name, int32_t version) {
  const void* suite = nullptr;
  if (basic_->AcquireSuite(name, version, &suite) != 0) return nullptr;
  // A null suite handed out as success is not held: there is nothing to release.
  return suite;
}

void SuiteCache::Release() {
  asked_.fill(false);
  for (int i = 0; i < kSlotCount; ++i) {
    if (!slots_[i]) continue;
    slots_[i] = nullptr;
    basic_->ReleaseSuite(kSlotNames[i].name, kSlotNames[i].version);
  }
}

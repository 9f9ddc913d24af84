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

void SuiteCache::Release() {
  for (int i = 0; i < kSlotCount; ++i) {
    if (!slots_[i]) continue;
    slots_[i] = nullptr;
    basic_->ReleaseSuite(kSlotNames[i].name, kSlotNames[i].version);
  }
}

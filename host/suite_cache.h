// Host suites acquired on first use and released together when the owner ends.
#pragma once

#include <array>
#include <cstdint>

#include "host/suites.h"

// Which slot, name and version belong to each suite type.
template <class Suite>
struct SuiteInfo;

template <>
struct SuiteInfo<PF_Sampling8Suite1> {
  static constexpr const char* kName = kPFSampling8Suite;
  static constexpr int32_t kVersion = kPFSampling8SuiteVersion1;
  static constexpr int kSlot = 0;
};
template <>
struct SuiteInfo<PF_Sampling16Suite1> {
  static constexpr const char* kName = kPFSampling16Suite;
  static constexpr int32_t kVersion = kPFSampling16SuiteVersion1;
  static constexpr int kSlot = 1;
};
template <>
struct SuiteInfo<PF_SamplingFloatSuite1> {
  static constexpr const char* kName = kPFSamplingFloatSuite;
  static constexpr int32_t kVersion = kPFSamplingFloatSuiteVersion1;
  static constexpr int kSlot = 2;
};
template <>
struct SuiteInfo<PF_iterateFloatSuite1> {
  static constexpr const char* kName = kPFIterateFloatSuite;
  static constexpr int32_t kVersion = kPFIterateFloatSuiteVersion1;
  static constexpr int kSlot = 3;
};

// A missing suite is thrown as this code, a plain PF_Err, and turned into the host's
// answer by the entry point.
constexpr PF_Err kSuiteMissingErr = PF_Err_BAD_CALLBACK_PARAM;

class SuiteCache {
 public:
  // Throws kSuiteMissingErr when the host gave no basic suite.
  explicit SuiteCache(SPBasicSuite* basic);
  ~SuiteCache() { Release(); }
  SuiteCache(const SuiteCache&) = delete;
  SuiteCache& operator=(const SuiteCache&) = delete;

  // Acquires the suite on first use; throws kSuiteMissingErr if the host refuses it or
  // hands out null.
  template <class Suite>
  const Suite& Get() {
    using Info = SuiteInfo<Suite>;
    const void*& slot = slots_[Info::kSlot];
    if (!slot) slot = Acquire(Info::kName, Info::kVersion);
    return *static_cast<const Suite*>(slot);
  }

  // Releases every acquired suite, ignoring the host's answers. Later calls do nothing
  // until a suite is acquired again.
  void Release();

 private:
  static constexpr int kSlotCount = 4;

  const void* Acquire(const char* name, int32_t version);

  SPBasicSuite* basic_;
  std::array<const void*, kSlotCount> slots_{};
};

// Host suites acquired on first use and released together when the owner ends.
#pragma once

#include <array>
#include <cstdint>

#include "host/run_suite.h"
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
template <>
struct SuiteInfo<HostsimRunSuite1> {
  static constexpr const char* kName = kHostsimRunSuite;
  static constexpr int32_t kVersion = kHostsimRunSuiteVersion1;
  static constexpr int kSlot = 4;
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

  // The suite where the host offers it, null where it does not (a refusal, or null
  // handed out); asked for once, on first use.
  template <class Suite>
  const Suite* Find() {
    using Info = SuiteInfo<Suite>;
    if (!asked_[Info::kSlot]) {
      asked_[Info::kSlot] = true;
      slots_[Info::kSlot] = TryAcquire(Info::kName, Info::kVersion);
    }
    return static_cast<const Suite*>(slots_[Info::kSlot]);
  }

  // Releases every acquired suite, ignoring the host's answers. Later calls do nothing
  // until a suite is acquired again.
  void Release();

 private:
  static constexpr int kSlotCount = 5;

  const void* Acquire(const char* name, int32_t version);
  const void* TryAcquire(const char* name, int32_t version);

  SPBasicSuite* basic_;
  std::array<const void*, kSlotCount> slots_{};
  std::array<bool, kSlotCount> asked_{};  // by Find
};

// An effect module loaded by path, as a host loads it, and its entry point.
#pragma once

#include <string>

#include "host/effect_records.h"

namespace hostsim {

class EffectModule {
 public:
  EffectModule() = default;
  ~EffectModule();
  EffectModule(EffectModule&& other) noexcept;
  EffectModule& operator=(EffectModule&& other) noexcept;
  EffectModule(const EffectModule&) = delete;
  EffectModule& operator=(const EffectModule&) = delete;

  // Loads the module and resolves `entry_name`; on failure returns false with a
  // message naming the path and what went wrong.
  bool Load(const std::string& path, const std::string& entry_name, std::string& error);

  PF_EffectEntryFunc entry() const { return entry_; }
  const std::string& path() const { return path_; }
  // The platform's handle of the loaded module (HMODULE on Windows).
  void* native_handle() const { return handle_; }

 private:
  void Unload();

  void* handle_ = nullptr;
  PF_EffectEntryFunc entry_ = nullptr;
  std::string path_;
};

}  // namespace hostsim

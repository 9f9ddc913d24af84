// An effect module loaded by path, as a host loads it, and its entry point.
#pragma once

#include <string>
#include <vector>

#include "host/effect_records.h"
#include "hostsim/pipl.h"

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

  // Loads the module as a host does: reads its registration resource and resolves the
  // entry point the resource names. On Windows the resource is the module's PIPL
  // resource 16000 (US English); elsewhere it is the file ResourcePathBeside(path).
  bool LoadRegistered(const std::string& path, std::string& error);

  PF_EffectEntryFunc entry() const { return entry_; }
  const std::string& path() const { return path_; }
  // The platform's handle of the loaded module (HMODULE on Windows).
  void* native_handle() const { return handle_; }
  // After LoadRegistered: the resource's bytes and what the host read from them.
  const std::vector<unsigned char>& resource() const { return resource_; }
  const EffectRegistration& registration() const { return registration_; }

 private:
  void Unload();
  bool Open(const std::string& path, std::string& error);
  bool Resolve(const std::string& entry_name, std::string& error);
  bool ReadResource(std::string& error);

  void* handle_ = nullptr;
  PF_EffectEntryFunc entry_ = nullptr;
  std::string path_;
  std::vector<unsigned char> resource_;
  EffectRegistration registration_;
};

// Where the registration resource of a module without resources lives: the module's
// path with its extension replaced by ".pipl" (bin/Undulor.so, bin/Undulor.pipl).
std::string ResourcePathBeside(const std::string& module_path);

}  // namespace hostsim

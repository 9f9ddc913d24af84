#include "hostsim/effect_module.h"

#include <utility>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace hostsim {

EffectModule::~EffectModule() { Unload(); }

EffectModule::EffectModule(EffectModule&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      entry_(std::exchange(other.entry_, nullptr)),
      path_(std::move(other.path_)) {}

EffectModule& EffectModule::operator=(EffectModule&& other) noexcept {
  if (this != &other) {
    Unload();
    handle_ = std::exchange(other.handle_, nullptr);
    entry_ = std::exchange(other.entry_, nullptr);
    path_ = std::move(other.path_);
  }
  return *this;
}

void EffectModule::Unload() {
  if (!handle_) return;
#if defined(_WIN32)
  FreeLibrary(static_cast<HMODULE>(handle_));
#else
  dlclose(handle_);
#endif
  handle_ = nullptr;
  entry_ = nullptr;
}

bool EffectModule::Load(const std::string& path, const std::string& entry_name,
                        std::string& error) {
  Unload();
  path_ = path;
#if defined(_WIN32)
  HMODULE module = LoadLibraryA(path.c_str());
  if (!module) {
    error = path + ": cannot load the module (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  handle_ = module;
  FARPROC proc = GetProcAddress(module, entry_name.c_str());
  entry_ = reinterpret_cast<PF_EffectEntryFunc>(reinterpret_cast<void*>(proc));
#else
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = dlerror();
    error = path + ": cannot load the module: " + (why ? why : "unknown error");
    return false;
  }
  entry_ = reinterpret_cast<PF_EffectEntryFunc>(dlsym(handle_, entry_name.c_str()));
#endif
  if (!entry_) {
    error = path + ": the module has no entry point named \"" + entry_name + "\"";
    Unload();
    return false;
  }
  return true;
}

}  // namespace hostsim

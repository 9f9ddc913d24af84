#include "hostsim/effect_module.h"

#include <fstream>
#include <iterator>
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
      path_(std::move(other.path_)),
      resource_(std::move(other.resource_)),
      registration_(std::move(other.registration_)) {}

EffectModule& EffectModule::operator=(EffectModule&& other) noexcept {
  if (this != &other) {
    Unload();
    handle_ = std::exchange(other.handle_, nullptr);
    entry_ = std::exchange(other.entry_, nullptr);
    path_ = std::move(other.path_);
    resource_ = std::move(other.resource_);
    registration_ = std::move(other.registration_);
  }
  return *this;
}

void EffectModule::Unload() {
  resource_.clear();
  registration_ = EffectRegistration();
  if (!handle_) return;
#if defined(_WIN32)
  FreeLibrary(static_cast<HMODULE>(handle_));
#else
  dlclose(handle_);
#endif
  handle_ = nullptr;
  entry_ = nullptr;
}

bool EffectModule::Open(const std::string& path, std::string& error) {
  Unload();
  path_ = path;
#if defined(_WIN32)
  HMODULE module = LoadLibraryA(path.c_str());
  if (!module) {
    error = path + ": cannot load the module (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  handle_ = module;
#else
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = dlerror();
    error = path + ": cannot load the module: " + (why ? why : "unknown error");
    return false;
  }
#endif
  return true;
}

bool EffectModule::Resolve(const std::string& entry_name, std::string& error) {
#if defined(_WIN32)
  FARPROC proc = GetProcAddress(static_cast<HMODULE>(handle_), entry_name.c_str());
  entry_ = reinterpret_cast<PF_EffectEntryFunc>(reinterpret_cast<void*>(proc));
#else
  entry_ = reinterpret_cast<PF_EffectEntryFunc>(dlsym(handle_, entry_name.c_str()));
#endif
  if (!entry_) {
    error = path_ + ": the module has no entry point named \"" + entry_name + "\"";
    Unload();
    return false;
  }
  return true;
}

bool EffectModule::Load(const std::string& path, const std::string& entry_name,
                        std::string& error) {
  return Open(path, error) && Resolve(entry_name, error);
}

bool EffectModule::ReadResource(std::string& error) {
#if defined(_WIN32)
  HMODULE module = static_cast<HMODULE>(handle_);
  HRSRC found = FindResourceExA(module, kPiPLResourceTypeName,
                                MAKEINTRESOURCEA(kPiPLResourceNumber),
                                static_cast<WORD>(kPiPLResourceLanguageId));
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) {
    error = path_ + ": no " + kPiPLResourceTypeName + " resource " +
            std::to_string(kPiPLResourceNumber) + " in the module (error " +
            std::to_string(GetLastError()) + ")";
    return false;
  }
  const auto* bytes = static_cast<const unsigned char*>(data);
  resource_.assign(bytes, bytes + SizeofResource(module, found));
#else
  const std::string file = ResourcePathBeside(path_);
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = file + ": cannot open the module's registration resource";
    return false;
  }
  resource_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
#endif
  return true;
}

bool EffectModule::LoadRegistered(const std::string& path, std::string& error) {
  if (!Open(path, error)) return false;
  PiPL pipl;
  EffectRegistration registration;
  std::string why;
  if (!ReadResource(error)) {
    Unload();
    return false;
  }
  if (!ParsePiPL(resource_.data(), resource_.size(), pipl, why) ||
      !ReadRegistration(pipl, registration, why)) {
    error = path + ": " + why;
    Unload();
    return false;
  }
  // Unload() in Resolve clears the registration, so it is kept only on success.
  if (!Resolve(registration.entry_point, error)) return false;
  registration_ = std::move(registration);
  return true;
}

std::string ResourcePathBeside(const std::string& module_path) {
  const size_t slash = module_path.find_last_of("/\\");
  const size_t dot = module_path.rfind('.');
  const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (has_extension ? module_path.substr(0, dot) : module_path) + ".pipl";
}

}  // namespace hostsim

#include "plugin_binary.h"

#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace ofx_test {

namespace {

#if defined(_WIN32)
void* Open(const std::string& path, std::string& error) {
  HMODULE m = LoadLibraryA(path.c_str());
  if (!m) error = "LoadLibrary failed with error " + std::to_string(GetLastError());
  return reinterpret_cast<void*>(m);
}
void* Symbol(void* handle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void Close(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
#else
void* Open(const std::string& path, std::string& error) {
  // Local: the plug-in's symbols must not stand in for anyone else's.
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) error = dlerror();
  return h;
}
void* Symbol(void* handle, const char* name) { return dlsym(handle, name); }
void Close(void* handle) { dlclose(handle); }
#endif

}  // namespace

PluginBinary::PluginBinary(const std::string& path) {
  std::string error;
  handle_ = Open(path, error);
  if (!handle_) throw std::runtime_error("cannot load " + path + ": " + error);
  get_number_of_plugins = reinterpret_cast<int (*)()>(Symbol(handle_, "OfxGetNumberOfPlugins"));
  get_plugin = reinterpret_cast<OfxPlugin* (*)(int)>(Symbol(handle_, "OfxGetPlugin"));
  exports_set_host = Symbol(handle_, "OfxSetHost") != nullptr;
  if (!get_number_of_plugins || !get_plugin) {
    Close(handle_);
    throw std::runtime_error(path + " does not export OfxGetNumberOfPlugins and OfxGetPlugin");
  }
}

PluginBinary::~PluginBinary() { Close(handle_); }

}  // namespace ofx_test

#include "plugin_binary.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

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

std::vector<std::string> FindPluginBinaries(const std::string& search_path) {
  namespace fs = std::filesystem;
#if defined(_WIN32)
  const char separator = ';';
  const std::string arch = "Win64";
#else
  const char separator = ':';
  const std::string arch = "Linux-x86-64";
#endif
  std::vector<std::string> found;
  size_t start = 0;
  while (start <= search_path.size()) {
    const size_t end = std::min(search_path.find(separator, start), search_path.size());
    const fs::path dir = search_path.substr(start, end - start);
    start = end + 1;
    std::error_code ec;
    if (dir.empty() || !fs::is_directory(dir, ec)) continue;
    for (fs::recursive_directory_iterator it(dir, ec), last; !ec && it != last; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (!it->is_directory(ec)) continue;
      if (!name.empty() && name[0] == '@') {
        it.disable_recursion_pending();
        continue;
      }
      const std::string suffix = ".ofx.bundle";
      if (name.size() <= suffix.size() ||
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        continue;
      }
      it.disable_recursion_pending();
      const fs::path binary = it->path() / "Contents" / arch / name.substr(0, name.size() - 7);
      if (fs::is_regular_file(binary, ec)) found.push_back(binary.string());
    }
  }
  return found;
}

}  // namespace ofx_test

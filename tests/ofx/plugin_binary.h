// A plug-in binary loaded by path, as a host loads NAME.ofx from its bundle, and its two
// entry points; unloaded by the destructor.
#pragma once

#include <string>
#include <vector>

#include "openfx/api/ofx_core.h"

namespace ofx_test {

class PluginBinary {
 public:
  // Throws std::runtime_error naming the path and the loader's reason.
  explicit PluginBinary(const std::string& path);
  ~PluginBinary();
  PluginBinary(const PluginBinary&) = delete;
  PluginBinary& operator=(const PluginBinary&) = delete;

  int (*get_number_of_plugins)() = nullptr;
  OfxPlugin* (*get_plugin)(int) = nullptr;
  // Whether the binary exports the optional OfxSetHost.
  bool exports_set_host = false;

 private:
  void* handle_ = nullptr;
};

// The binaries a host finds in `search_path` (OFX_PLUGIN_PATH's form: folders separated
// by ':', ';' on Windows), searched recursively for NAME.ofx.bundle folders holding
// Contents/<this system's architecture>/NAME.ofx; folders whose name starts with '@' are
// skipped.
std::vector<std::string> FindPluginBinaries(const std::string& search_path);

}  // namespace ofx_test

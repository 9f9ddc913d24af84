#include "openfx/messages.h"

#include "openfx/host_suites.h"
#include "openfx/plugin_info.h"

namespace undulor_ofx {

void Tell(OfxImageEffectHandle effect, const char* type, const std::string& text) noexcept {
  const MessageFunction message = Suites().message;
  if (!message) return;
  try {
    const std::string line = std::string(kEffectName) + ": " + text;
    // The text goes as an argument, never as the format.
    message(effect, type, kOfxPluginIdentifier, "%s", line.c_str());
  } catch (...) {
    // Without memory for the line there is nothing to tell it with.
  }
}

}  // namespace undulor_ofx

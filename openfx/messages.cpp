#include "openfx/messages.h"

#include "openfx/host_suites.h"
#include "openfx/plugin_info.h"

namespace undulor_ofx {

namespace {

std::string Line(const std::string& text) { return std::string(kEffectName) + ": " + text; }

}  // namespace

void Tell(OfxImageEffectHandle effect, const char* type, const std::string& text) noexcept {
  const MessageFunction message = Suites().message;
  if (!message) return;
  try {
    // The text goes as an argument, never as the format.
    message(effect, type, kOfxPluginIdentifier, "%s", Line(text).c_str());
  } catch (...) {
    // Without memory for the line there is nothing to tell it with.
  }
}

void FrameMessages::Tell(OfxImageEffectHandle effect, const char* type,
                         const std::string& text) noexcept {
  const HostSuites& s = Suites();
  try {
    const std::string line = Line(text);
    if (s.set_persistent) {
      {
        // Set again only when it says something else (frames render on several threads).
        std::lock_guard<std::mutex> lock(mutex_);
        const std::string shown = std::string(type) + '\n' + line;
        if (shown_ && shown_text_ == shown) return;
        shown_ = true;
        shown_text_ = shown;
      }
      s.set_persistent(effect, type, kOfxPluginIdentifier, "%s", line.c_str());
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (shown_) return;
      shown_ = true;
    }
    if (s.message) s.message(effect, type, kOfxPluginIdentifier, "%s", line.c_str());
  } catch (...) {
    // As Tell: nothing to tell it with.
  }
}

void FrameMessages::Clear(OfxImageEffectHandle effect) noexcept {
  try {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!shown_) return;
      shown_ = false;
      shown_text_.clear();
    }
    if (Suites().clear_persistent) Suites().clear_persistent(effect);
  } catch (...) {
    // A lock that cannot be taken: the message stays up.
  }
}

}  // namespace undulor_ofx

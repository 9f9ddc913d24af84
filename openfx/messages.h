// Messages to the user through the host's message suite, where the host has one.
#pragma once

#include <mutex>
#include <string>

#include "openfx/api/ofx_image_effect.h"

namespace undulor_ofx {

// `type` is one of the API's message types (kOfxMessageError, ...). Never throws: it is
// called on the way out of a failure. A transient message: hosts with a user interface
// show an error or a warning in a dialog, so it is for what happens once, not per frame.
void Tell(OfxImageEffectHandle effect, const char* type, const std::string& text) noexcept;

// What the frames of one instance meet (a failure, or a warning a frame rendered
// through), told where the user sees it without being stopped at every frame: on the
// instance, as the host's persistent message (the message suite's version 2; a node
// drawn in error, say), until a frame renders whole. A host with version 1 alone gets
// one transient message for a run of such frames, the next after a frame that rendered.
class FrameMessages {
 public:
  void Tell(OfxImageEffectHandle effect, const char* type, const std::string& text) noexcept;
  // A frame rendered whole: what earlier frames left on the instance goes.
  void Clear(OfxImageEffectHandle effect) noexcept;

 private:
  std::mutex mutex_;
  bool shown_ = false;
  std::string shown_text_;  // type and text of the persistent message up
};

}  // namespace undulor_ofx

// Messages to the user through the host's message suite, where the host has one.
#pragma once

#include <string>

#include "openfx/api/ofx_image_effect.h"

namespace undulor_ofx {

// `type` is one of the API's message types (kOfxMessageError, ...). Never throws: it is
// called on the way out of a failure.
void Tell(OfxImageEffectHandle effect, const char* type, const std::string& text) noexcept;

}  // namespace undulor_ofx

// A failure inside the plug-in, carrying the status the host is answered with. Thrown
// inside, turned into the status at the one entry point (plugin.cpp).
#pragma once

#include <stdexcept>
#include <string>

#include "openfx/api/ofx_core.h"

namespace undulor_ofx {

class OfxFailure : public std::runtime_error {
 public:
  OfxFailure(OfxStatus status, const std::string& what)
      : std::runtime_error(what), status_(status) {}
  OfxStatus status() const { return status_; }

 private:
  OfxStatus status_;
};

// The API's name for a status, for messages: "kOfxStatErrUnknown", or the number.
std::string StatusName(OfxStatus status);

// Throws an OfxFailure naming `what` when the host answered anything but kOfxStatOK.
inline void Check(OfxStatus status, const char* what) {
  if (status != kOfxStatOK)
    throw OfxFailure(status, std::string(what) + " failed (" + StatusName(status) + ")");
}

}  // namespace undulor_ofx

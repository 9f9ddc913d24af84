// Control values as text, as a user types them on the command line or into a host's text
// field: a constant ("100") or keyframes "T:V,T:V,..." (T in seconds, V in the control's
// units, "h" after V for a hold key: "0:0,0.5:100h,1:0"). A point is "X,Y" or "T:X;Y,...".
#pragma once

#include <string>
#include <string_view>

#include "hostsim/animated.h"

namespace hostsim {

// False with `error` saying which part of the text is wrong.
bool ParseAnimated(std::string_view text, hostsim::Animated& value, std::string& error);
bool ParsePointAnimated(std::string_view text, hostsim::Animated& x, hostsim::Animated& y,
                        std::string& error);

}  // namespace hostsim

// The filter's one channel to the user inside a host program: a line on standard error.
#pragma once

#include <string>

namespace undulor_frei0r {

// "undulor: TEXT", written whole, so that lines of instances on other threads do not mix.
void PrintLine(const std::string& text) noexcept;

}  // namespace undulor_frei0r

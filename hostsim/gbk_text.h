// The effect stores its texts in the GBK code page; the hosts that embed the stand-in
// host (through a plug-in) show UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace hostsim {

// Through the platform's converter; bytes that are not GBK become U+FFFD.
std::string GbkToUtf8(std::string_view gbk);

}  // namespace hostsim

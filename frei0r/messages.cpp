#include "frei0r/messages.h"

#include <cstdio>

namespace undulor_frei0r {

void PrintLine(const std::string& text) noexcept {
  try {
    const std::string line = "undulor: " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  } catch (...) {
    std::fputs("undulor: out of memory\n", stderr);  // the line could not be made
  }
}

}  // namespace undulor_frei0r

#include "tools/undulor_render/common/library_messages.h"

namespace undulor_render {

std::string FirstLineOf(std::string message) {
  const size_t nl = message.find('\n');
  if (nl != std::string::npos) message.erase(nl);
  return message;
}

std::string LibraryReason(const std::string& error) {
  const std::string why = FirstLineOf(error);
  return why.empty() ? "unknown error" : why;
}

}  // namespace undulor_render

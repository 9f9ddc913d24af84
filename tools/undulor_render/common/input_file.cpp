#include "tools/undulor_render/common/input_file.h"

#include <sys/stat.h>

#include "tools/undulor_render/common/tool_error.h"

namespace undulor_render {

void CheckNotPipeOrDevice(const std::string& path, const std::string& what) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    throw Failure(what + " " + path + " is a pipe or a device, not a file");
  }
}

}  // namespace undulor_render

// Inputs are files: footage and sound are read more than once and at any offset, so a
// pipe or a device (a FIFO, /dev/zero) would leave a reader waiting or reading forever.
#pragma once

#include <string>

namespace undulor_render {

// Throws a failure naming `what` and `path` when `path` is there and is neither a file
// nor a folder; what is missing or a folder its reader says so.
void CheckNotPipeOrDevice(const std::string& path, const std::string& what);

}  // namespace undulor_render

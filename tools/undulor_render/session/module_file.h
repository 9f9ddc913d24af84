// A module file checked before the loader maps it: the loader trusts the file's own
// account of its size, and a module cut short ends the process with a bus error when
// the missing part is touched.
#pragma once

#include <string>

namespace undulor_render {

// Throws a failure naming `path` unless it is a whole shared object for this machine.
void CheckModuleFile(const std::string& path);

}  // namespace undulor_render

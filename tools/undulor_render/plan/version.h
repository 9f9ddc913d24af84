// --version: the tool's version, which is the effect's it is built with, and the
// versions of the libraries it reads and writes files with, as loaded.
#pragma once

#include <string>

namespace undulor_render {

std::string VersionText();

}  // namespace undulor_render

// What the image libraries say when they fail, as OpenImageIO reports it: its plug-ins
// hand their libraries' errors and warnings (libjpeg's, libtiff's, libpng's ...) to the
// reader or writer that met them, and the tool says them in one line of its own.
// Standard error stays the process's own: a sanitizer's report, the progress bar and
// whatever a library prints by itself (libpng's default handler repeats each error
// there) go to the user as they are.
#pragma once

#include <string>

namespace undulor_render {

// A library's message cut to its first line, for the one line the tool prints.
std::string FirstLineOf(std::string message);

// Why a library failed, in its words: the first line of `error` (a reader's, a writer's
// or the library's own geterror()), else "unknown error".
std::string LibraryReason(const std::string& error);

}  // namespace undulor_render

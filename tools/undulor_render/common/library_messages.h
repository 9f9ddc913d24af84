// What the image libraries print on standard error themselves (libpng's and libjpeg's
// default handlers write there before the error reaches us), caught so that the tool
// says one line of its own and a warning can fail a read.
#pragma once

#include <sys/types.h>

#include <string>

namespace undulor_render {

// While any exists, standard error goes to one temporary file; each sees what was
// printed after it was made.
class LibraryMessages {
 public:
  LibraryMessages();
  // The last one puts standard error back.
  ~LibraryMessages();
  LibraryMessages(const LibraryMessages&) = delete;
  LibraryMessages& operator=(const LibraryMessages&) = delete;

  // The first line printed since this one was made, prefixes such as "libpng error: "
  // kept; empty if none.
  std::string FirstLine() const;
  // Why a library failed, in its words: the first line of its `error`, else the first
  // line it printed, else "unknown error".
  std::string Why(const std::string& error) const;

 private:
  off_t start_ = 0;
};

// A library's message cut to its first line, for the one line the tool prints.
std::string FirstLineOf(std::string message);

// Writes `text` on the user's standard error, also while it is being caught; from any
// thread. For the one line of a stop, so the progress bar's line is cleared first when
// that is a terminal.
void WriteToUser(const std::string& text);

// The progress bar's line, on the user's standard error as WriteToUser writes: never into
// what is caught of the libraries, where it would be taken for their message. Nothing
// once EndProgressLines was called.
void WriteProgressLine(const std::string& text);
// For a stop, whose line is the last: no progress is drawn after it.
void EndProgressLines();
// Whether the user's standard error is a terminal, also while it is being caught.
bool UserSeesATerminal();

}  // namespace undulor_render

#include "tools/undulor_render/common/library_messages.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace undulor_render {

namespace {

struct Capture {
  std::mutex mutex;
  int users = 0;
  int saved = -1;  // the real standard error while caught
  int file = -1;   // where it goes instead
  bool progress_ended = false;
};

int UserFdLocked(const Capture& c) { return c.saved >= 0 ? c.saved : STDERR_FILENO; }

void WriteAll(int fd, const std::string& text) {
  if (write(fd, text.data(), text.size()) < 0) {
    // Nothing more can be said.
  }
}

Capture& TheCapture() {
  // Never destroyed: a stop may come while the process exits.
  static Capture* capture = new Capture;
  return *capture;
}

}  // namespace

void WriteToUser(const std::string& text) {
  Capture& c = TheCapture();
  std::lock_guard<std::mutex> lock(c.mutex);
  const int fd = UserFdLocked(c);
  WriteAll(fd, (isatty(fd) ? "\r\033[K" : "") + text);
}

void WriteProgressLine(const std::string& text) {
  Capture& c = TheCapture();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (!c.progress_ended) WriteAll(UserFdLocked(c), text);
}

void EndProgressLines() {
  Capture& c = TheCapture();
  std::lock_guard<std::mutex> lock(c.mutex);
  c.progress_ended = true;
}

bool UserSeesATerminal() {
  Capture& c = TheCapture();
  std::lock_guard<std::mutex> lock(c.mutex);
  return isatty(UserFdLocked(c));
}

LibraryMessages::LibraryMessages() {
  Capture& c = TheCapture();
  std::lock_guard<std::mutex> lock(c.mutex);
  std::fflush(stderr);
  if (c.users++ > 0) {
    if (c.file >= 0) start_ = lseek(c.file, 0, SEEK_END);
    return;
  }
  FILE* file = std::tmpfile();
  if (!file) return;  // nothing is caught; the libraries print as they would
  c.file = dup(fileno(file));
  std::fclose(file);
  c.saved = dup(STDERR_FILENO);
  if (c.file < 0 || c.saved < 0 || dup2(c.file, STDERR_FILENO) < 0) {
    if (c.file >= 0) close(c.file);
    if (c.saved >= 0) close(c.saved);
    c.file = c.saved = -1;
    return;
  }
}

LibraryMessages::~LibraryMessages() {
  Capture& c = TheCapture();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (--c.users > 0 || c.saved < 0) return;
  std::fflush(stderr);
  dup2(c.saved, STDERR_FILENO);
  close(c.saved);
  close(c.file);
  c.saved = c.file = -1;
}

std::string LibraryMessages::FirstLine() const {
  Capture& c = TheCapture();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (c.file < 0) return "";
  std::fflush(stderr);
  std::string text;
  char buf[512];
  for (off_t at = start_; text.size() < 4096;) {
    const ssize_t n = pread(c.file, buf, sizeof buf, at);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
    at += n;
    if (text.find_first_not_of(" \t\r\n") != std::string::npos &&
        text.find('\n', text.find_first_not_of(" \t\r\n")) != std::string::npos) {
      break;
    }
  }
  const size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return "";
  const size_t end = text.find_first_of("\r\n", start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string LibraryMessages::Why(const std::string& error) const {
  std::string why = FirstLineOf(error);
  if (why.empty()) why = FirstLine();
  return why.empty() ? "unknown error" : why;
}

std::string FirstLineOf(std::string message) {
  const size_t nl = message.find('\n');
  if (nl != std::string::npos) message.erase(nl);
  return message;
}

}  // namespace undulor_render

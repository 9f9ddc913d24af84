#include "tools/undulor_render/common/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "tools/undulor_render/common/tool_error.h"

namespace undulor_render {

namespace {

// The files being written. A stop takes the lock and never gives it back, so no file
// is committed while the process ends.
struct Registry {
  std::mutex mutex;
  std::vector<OutputFile*> files;
};

Registry& TheRegistry() {
  // Never destroyed: a stop may come while the process exits.
  static Registry* registry = new Registry;
  return *registry;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

[[noreturn]] void CannotWrite(const std::string& path, int error, const std::string& stage = "") {
  throw Failure("cannot write " + path + ": " + (stage.empty() ? "" : stage + ": ") +
                std::strerror(error));
}

}  // namespace

void CheckOutputFolder(const std::string& path, const std::string& what) {
  const std::string folder = FolderOf(path);
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) {
    throw Failure(what + " folder " + folder + " does not exist");
  }
  if (!S_ISDIR(st.st_mode)) throw Failure(what + " folder " + folder + " is not a folder");
}

OutputFile::OutputFile(std::string path, OnStop on_stop)
    : path_(std::move(path)), on_stop_(on_stop) {
  const size_t slash = path_.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  temporary_ = folder + "." + name + ".partial-" + std::to_string(getpid());
  {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Read and write: a muxer's second pass reads back what it wrote (media_file.h).
    const int fd = open(temporary_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
      const int error = errno;
      throw Failure("cannot write " + path_ + ": the folder " + FolderOf(path_) +
                    " does not take a new file: " + std::strerror(error));
    }
    stream_ = fdopen(fd, "wb");
    if (!stream_) {
      const int error = errno;
      close(fd);
      unlink(temporary_.c_str());
      CannotWrite(path_, error);
    }
    r.files.push_back(this);
  }
}

OutputFile::~OutputFile() {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.files.erase(std::remove(r.files.begin(), r.files.end(), this), r.files.end());
  if (stream_) std::fclose(stream_);
  if (!committed_) unlink(temporary_.c_str());
}

void OutputFile::NoteError(int error) {
  if (!error_) error_ = error ? error : EIO;
}

void OutputFile::Commit(const std::function<void()>& committed, const std::string& stage) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  std::FILE* stream = stream_;
  stream_ = nullptr;
  // Every step runs, so that the file is closed whatever failed; the first error counts.
  if (std::fflush(stream) != 0) NoteError(errno);
  if (std::ferror(stream)) NoteError(EIO);
  if (fsync(fileno(stream)) != 0 && errno != EINVAL) NoteError(errno);
  if (std::fclose(stream) != 0) NoteError(errno);
  if (error_) CannotWrite(path_, error_, stage);
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) CannotWrite(path_, errno, stage);
  committed_ = true;
  if (committed) committed();
  r.files.erase(std::remove(r.files.begin(), r.files.end(), this), r.files.end());
}

std::vector<std::string> StopOutputFiles() {
  Registry& r = TheRegistry();
  r.mutex.lock();  // for good: see Registry
  std::vector<std::string> kept;
  const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
  for (OutputFile* f : r.files) {
    bool keep = f->on_stop_ == OnStop::kKeep && f->stream_;
    if (keep) {
      // Whole lines so far, and nothing after: what the render goes on writing until the
      // process ends lands nowhere.
      flockfile(f->stream_);
      keep = fflush_unlocked(f->stream_) == 0 && nowhere >= 0 &&
             dup2(nowhere, fileno(f->stream_)) >= 0;
      funlockfile(f->stream_);
    }
    if (keep && std::rename(f->temporary_.c_str(), f->path_.c_str()) == 0) {
      kept.push_back(f->path_);
    } else {
      unlink(f->temporary_.c_str());
    }
  }
  return kept;
}

}  // namespace undulor_render

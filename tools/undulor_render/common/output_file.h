// Files written whole or not at all: each is written under a temporary name in its
// folder and renamed over the final name once complete. Every file being written is
// known here, so that a stop removes what is half-written and keeps what asked to be
// kept (the trace).
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace undulor_render {

// What a stop does with a file still being written.
enum class OnStop {
  kRemove,  // it is incomplete: removed
  kKeep,    // what it holds so far is worth having: flushed and given its name
};

class OutputFile {
 public:
  // Creates the temporary file; throws a failure naming `path` when its folder does not
  // take it.
  explicit OutputFile(std::string path, OnStop on_stop = OnStop::kRemove);
  // Removes the temporary file unless it was committed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::string& path() const { return path_; }
  // Open for writing until Commit.
  std::FILE* stream() const { return stream_; }
  // Records a write error (an errno value) that the stream itself may not show, for
  // Commit to report. The first one is kept.
  void NoteError(int error);
  // Flushes, syncs and closes the file and renames it to its final name; throws a
  // failure naming the file (and `stage`, what was being done, when given) if anything
  // written to it, or the rename, failed. `committed` runs at once after the rename,
  // before a stop can tell of it.
  void Commit(const std::function<void()>& committed = {}, const std::string& stage = "");

 private:
  friend std::vector<std::string> StopOutputFiles();

  std::string path_;
  std::string temporary_;
  std::FILE* stream_ = nullptr;
  OnStop on_stop_;
  int error_ = 0;
  bool committed_ = false;
};

// For a stop, from any thread: removes the temporary files of every file being
// written, keeps those that asked to be kept, and returns the names of those kept.
// Afterwards no file is committed: the process is to end.
std::vector<std::string> StopOutputFiles();

// Throws a failure when the folder `path` would be written in does not exist or is not
// a folder; `what` names the file in the message ("output", "trace" ...).
void CheckOutputFolder(const std::string& path, const std::string& what);

}  // namespace undulor_render

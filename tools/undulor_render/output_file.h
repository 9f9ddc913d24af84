// Files written whole or not at all: each is written under a temporary name in its
// folder and renamed over the final name once complete.
#pragma once

#include <string>

namespace undulor_render {

// Throws a failure when the folder `path` would be written in does not exist.
void CheckOutputFolder(const std::string& path, const std::string& what);

class OutputFile {
 public:
  explicit OutputFile(std::string path);
  // Removes the temporary file unless it was committed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Where to write: a hidden name beside the final one.
  const std::string& temporary_path() const { return temporary_; }
  const std::string& path() const { return path_; }
  // Renames the written file to its final name; throws a failure if that fails.
  void Commit();

 private:
  std::string path_;
  std::string temporary_;
  bool committed_ = false;
};

}  // namespace undulor_render

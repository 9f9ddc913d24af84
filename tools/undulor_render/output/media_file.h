// An output container of FFmpeg's libavformat whose bytes go through a file the tool
// owns (output_file.h), as ByteSink does for the image library: a full disk, a failed
// close or rename and a stop end a video or a sound file as they end an image.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

#include "tools/undulor_render/common/output_file.h"

namespace undulor_render {

class MediaFile {
 public:
  // A container of `container`'s kind for `path`, writing under the file's temporary
  // name. Throws a failure naming `path`.
  MediaFile(const std::string& path, const AVOutputFormat* container);
  // The container is freed and, unless committed, the file removed.
  ~MediaFile();
  MediaFile(const MediaFile&) = delete;
  MediaFile& operator=(const MediaFile&) = delete;

  AVFormatContext* get() const { return context_; }
  AVFormatContext* operator->() const { return context_; }

  // After the trailer is written: the last bytes handed to the file, which is then
  // flushed, synced, closed and given its name; `committed` runs at once after. Throws a
  // failure naming the file and `stage`.
  void Commit(const std::string& stage, const std::function<void()>& committed = {});

 private:
  struct ReadBack;

  // libavformat's callbacks; `opaque` is this.
  static int Write(void* opaque, uint8_t* data, int size);
  static int64_t Seek(void* opaque, int64_t offset, int whence);
  // A muxer that makes a second pass (MP4's and QuickTime's moov moved to the front)
  // reads the file back by its name: it is given what was written so far, through the
  // same file. Nothing else may be opened.
  static int OpenBack(AVFormatContext* s, AVIOContext** pb, const char* url, int flags,
                      AVDictionary** options);
  static int CloseBack(AVFormatContext* s, AVIOContext* pb);

  std::string path_;
  OutputFile file_;
  AVFormatContext* context_ = nullptr;
  AVIOContext* io_ = nullptr;
  int64_t position_ = 0;  // where the next write lands
  int64_t end_ = 0;       // the file's length so far
};

}  // namespace undulor_render

#include "tools/undulor_render/output/media_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>

extern "C" {
#include <libavutil/mem.h>
}

#include "tools/undulor_render/common/av_handles.h"
#include "tools/undulor_render/common/tool_error.h"

namespace undulor_render {

namespace {

constexpr int kBufferSize = 1 << 16;

int ErrorOf(int error) { return AVERROR(error ? error : EIO); }

// A context over `opaque` with a buffer of its own; null when out of memory.
AVIOContext* NewContext(bool write, void* opaque, int (*read)(void*, uint8_t*, int),
                        int (*write_packet)(void*, uint8_t*, int),
                        int64_t (*seek)(void*, int64_t, int)) {
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
  if (!buffer) return nullptr;
  AVIOContext* io =
      avio_alloc_context(buffer, kBufferSize, write ? 1 : 0, opaque, read, write_packet, seek);
  if (!io) av_free(buffer);
  return io;
}

void FreeContext(AVIOContext*& io) {
  if (!io) return;
  av_freep(&io->buffer);
  avio_context_free(&io);
}

}  // namespace

// The file read back from its descriptor, at a position of its own.
struct MediaFile::ReadBack {
  MediaFile* file;
  int64_t position = 0;

  static int Read(void* opaque, uint8_t* data, int size) {
    auto* r = static_cast<ReadBack*>(opaque);
    std::FILE* stream = r->file->file_.stream();
    // What the stream still buffers is part of the file too. A muxer may not report a
    // failed second pass: the file does.
    if (std::fflush(stream) != 0) return r->Fail(errno);
    const ssize_t n = pread(fileno(stream), data, static_cast<size_t>(size), r->position);
    if (n < 0) return r->Fail(errno);
    if (n == 0) return AVERROR_EOF;
    r->position += n;
    return static_cast<int>(n);
  }

  int Fail(int error) {
    file->file_.NoteError(error);
    return ErrorOf(error);
  }

  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* r = static_cast<ReadBack*>(opaque);
    if (whence == AVSEEK_SIZE) return r->file->end_;
    switch (whence & ~AVSEEK_FORCE) {
      case SEEK_SET:
        break;
      case SEEK_CUR:
        offset += r->position;
        break;
      case SEEK_END:
        offset += r->file->end_;
        break;
      default:
        return AVERROR(EINVAL);
    }
    if (offset < 0) return AVERROR(EINVAL);
    r->position = offset;
    return offset;
  }
};

MediaFile::MediaFile(const std::string& path, const AVOutputFormat* container)
    : path_(path), file_(path) {
  AVFormatContext* raw = nullptr;
  // The final name: muxers write it into messages, and the read-back asks for it.
  const int err = avformat_alloc_output_context2(&raw, container, nullptr, path_.c_str());
  if (err < 0 || !raw) {
    throw Failure("cannot write " + path_ + ": cannot set up its container: " + AvError(err));
  }
  context_ = raw;
  io_ = NewContext(true, this, nullptr, &MediaFile::Write, &MediaFile::Seek);
  if (!io_) {
    avformat_free_context(context_);
    throw std::bad_alloc();
  }
  context_->pb = io_;
  context_->flags |= AVFMT_FLAG_CUSTOM_IO;
  context_->opaque = this;
  context_->io_open = &MediaFile::OpenBack;
  context_->io_close2 = &MediaFile::CloseBack;
}

MediaFile::~MediaFile() {
  // With custom I/O the context leaves the I/O alone: it goes after.
  avformat_free_context(context_);
  FreeContext(io_);
}

int MediaFile::Write(void* opaque, uint8_t* data, int size) {
  auto* m = static_cast<MediaFile*>(opaque);
  if (size <= 0) return 0;
  if (std::fwrite(data, 1, static_cast<size_t>(size), m->file_.stream()) !=
      static_cast<size_t>(size)) {
    const int error = errno;
    m->file_.NoteError(error);
    return ErrorOf(error);
  }
  m->position_ += size;
  m->end_ = std::max(m->end_, m->position_);
  return size;
}

int64_t MediaFile::Seek(void* opaque, int64_t offset, int whence) {
  auto* m = static_cast<MediaFile*>(opaque);
  if (whence == AVSEEK_SIZE) return m->end_;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
      break;
    case SEEK_CUR:
      offset += m->position_;
      break;
    case SEEK_END:
      offset += m->end_;
      break;
    default:
      return AVERROR(EINVAL);
  }
  if (offset < 0) return AVERROR(EINVAL);
  if (offset != m->position_ && fseeko(m->file_.stream(), offset, SEEK_SET) != 0) {
    const int error = errno;
    m->file_.NoteError(error);
    return ErrorOf(error);
  }
  m->position_ = offset;
  return offset;
}

int MediaFile::OpenBack(AVFormatContext* s, AVIOContext** pb, const char* url, int flags,
                        AVDictionary**) {
  auto* m = static_cast<MediaFile*>(s->opaque);
  if (!m || !url || m->path_ != url || (flags & AVIO_FLAG_WRITE)) return AVERROR(EPERM);
  auto* reader = new (std::nothrow) ReadBack{m};
  if (!reader) return AVERROR(ENOMEM);
  *pb = NewContext(false, reader, &ReadBack::Read, nullptr, &ReadBack::Seek);
  if (!*pb) {
    delete reader;
    return AVERROR(ENOMEM);
  }
  return 0;
}

int MediaFile::CloseBack(AVFormatContext*, AVIOContext* pb) {
  if (!pb) return 0;
  delete static_cast<ReadBack*>(pb->opaque);
  FreeContext(pb);
  return 0;
}

void MediaFile::Commit(const std::string& stage, const std::function<void()>& committed) {
  avio_flush(io_);
  // A write that failed has its error noted in the file, which reports it.
  file_.Commit(committed, stage);
}

}  // namespace undulor_render

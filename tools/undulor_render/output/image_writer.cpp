#include "tools/undulor_render/output/image_writer.h"

#include <unistd.h>

#include <OpenImageIO/filesystem.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "tools/undulor_render/common/library_messages.h"
#include "tools/undulor_render/common/output_file.h"
#include "tools/undulor_render/common/tool_error.h"

namespace undulor_render {

// The library writes through this rather than opening the file itself: it sees every
// write succeed, so that no library takes its own way out on a full disk (libjpeg ends
// the process), and the first error is kept for the file to report when committed.
// Without a file it keeps nothing, for a trial.
class ByteSink final : public OIIO::Filesystem::IOProxy {
 public:
  ByteSink(const std::string& name, OutputFile* file)
      : IOProxy(name, IOProxy::Write), file_(file) {}

  const char* proxytype() const override { return "undulor-render file"; }
  size_t write(const void* buf, size_t size) override {
    const size_t n = pwrite(buf, size, m_pos);
    m_pos += static_cast<int64_t>(n);
    return n;
  }
  size_t pwrite(const void* buf, size_t size, int64_t offset) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (file_ && size > 0) {
      // Writes that follow one another gather here: some writers hand over a byte at a
      // time (PNM's), and each would otherwise be a call into the stream.
      const int64_t buffered_end = buffer_at_ + static_cast<int64_t>(buffer_.size());
      if (offset != buffered_end || buffer_.size() + size > kBuffer) FlushLocked();
      if (buffer_.empty()) buffer_at_ = offset;
      if (size >= kBuffer) {
        WriteLocked(buf, size, offset);
      } else {
        const auto* bytes = static_cast<const unsigned char*>(buf);
        buffer_.insert(buffer_.end(), bytes, bytes + size);
      }
    }
    end_ = std::max(end_, static_cast<size_t>(offset) + size);
    return size;
  }
  bool seek(int64_t offset) override {
    m_pos = offset;
    return offset >= 0;
  }
  size_t read(void*, size_t) override { return 0; }
  size_t pread(void*, size_t, int64_t) override { return 0; }
  size_t size() const override { return end_; }
  void flush() const override {}

  // What is gathered, into the file; before it is committed.
  void Flush() {
    std::lock_guard<std::mutex> lock(mutex_);
    FlushLocked();
  }
  size_t bytes() const { return end_; }

 private:
  static constexpr size_t kBuffer = size_t(1) << 16;

  void FlushLocked() {
    if (!buffer_.empty()) WriteLocked(buffer_.data(), buffer_.size(), buffer_at_);
    buffer_.clear();
  }

  void WriteLocked(const void* buf, size_t size, int64_t offset) {
    std::FILE* f = file_->stream();
    // Seeking flushes the stream's buffer: only when a writer goes back.
    if (offset != file_pos_ && fseeko(f, offset, SEEK_SET) != 0) {
      file_->NoteError(errno);
    } else if (std::fwrite(buf, 1, size, f) != size) {
      file_->NoteError(errno);
    }
    file_pos_ = offset + static_cast<int64_t>(size);
  }

  OutputFile* file_;
  std::mutex mutex_;
  std::vector<unsigned char> buffer_;
  int64_t buffer_at_ = 0;  // the file offset of buffer_'s first byte
  int64_t file_pos_ = 0;
  size_t end_ = 0;
};

namespace {

// A unit-scale channel to an integer type, rounded and clamped.
template <class T>
T ToInteger(float v, float max) {
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return static_cast<T>(max);
  return static_cast<T>(v * max + 0.5f);
}

// Values of one row into the file's channel type. The common types are converted
// here: the library's general conversion is many times slower.
void ConvertRow(const float* src, size_t values, const OIIO::TypeDesc& format, void* dst) {
  switch (format.basetype) {
    case OIIO::TypeDesc::UINT8: {
      auto* d = static_cast<unsigned char*>(dst);
      for (size_t i = 0; i < values; ++i) d[i] = ToInteger<unsigned char>(src[i], 255.0f);
      break;
    }
    case OIIO::TypeDesc::UINT16: {
      auto* d = static_cast<uint16_t*>(dst);
      for (size_t i = 0; i < values; ++i) d[i] = ToInteger<uint16_t>(src[i], 65535.0f);
      break;
    }
    case OIIO::TypeDesc::FLOAT:
      std::copy(src, src + values, static_cast<float*>(dst));
      break;
    default:
      OIIO::convert_pixel_values(OIIO::TypeDesc::FLOAT, src, format, dst, static_cast<int>(values));
  }
}

// One row of straight RGBA into the format's way of holding colour and alpha.
void StoreAlpha(const float* rgba, size_t width, AlphaStore alpha, float* out) {
  for (size_t x = 0; x < width; ++x) {
    const float* p = rgba + x * 4;
    const float a = p[3];
    switch (alpha) {
      case AlphaStore::kStraight:
        std::copy(p, p + 4, out + x * 4);
        break;
      case AlphaStore::kAssociated:
        out[x * 4 + 0] = p[0] * a;
        out[x * 4 + 1] = p[1] * a;
        out[x * 4 + 2] = p[2] * a;
        out[x * 4 + 3] = a;
        break;
      case AlphaStore::kNone:
        out[x * 3 + 0] = p[0] * a;
        out[x * 3 + 1] = p[1] * a;
        out[x * 3 + 2] = p[2] * a;
        break;
    }
  }
}

}  // namespace

ImageWriter::ImageWriter(const std::string& path, const FrameShape& shape,
                         const ImageSettings& settings)
    : ImageWriter(path, shape, settings, false) {}

ImageWriter::ImageWriter(const std::string& path, const FrameShape& shape,
                         const ImageSettings& settings, bool trial)
    : path_(path), shape_(shape), format_(OutputFormatFor(path)) {
  if (!trial) file_ = std::make_unique<OutputFile>(path);
  sink_ = std::make_unique<ByteSink>(path, file_.get());
  out_ = OIIO::ImageOutput::create(path);
  if (!out_) Fail(FirstLineOf(OIIO::geterror()));
  if (!out_->supports("ioproxy")) Fail("the image library cannot write it through the tool");
  // An opaque frame is stored as RGB, as the formats without alpha store any frame.
  alpha_ = shape.alpha ? format_.alpha : AlphaStore::kNone;
  channels_ = alpha_ == AlphaStore::kNone ? 3 : 4;
  OIIO::ImageSpec spec(shape.width, shape.height, channels_,
                       StoredType(format_, settings, shape.bits));
  if (channels_ == 4) {
    spec.alpha_channel = 3;
    if (alpha_ == AlphaStore::kStraight) spec.attribute("oiio:UnassociatedAlpha", 1);
  }
  ApplyImageSettings(format_, settings, spec);
  // There is no camera data to write, and libtiff fails on the empty directory.
  spec.attribute("tiff:write_exif", 0);
  out_->set_ioproxy(sink_.get());
  // The final name, not the temporary one: some writers choose their flavour by it
  // (JPEG 2000's codestream or file), and messages name it.
  CheckLibrary(out_->open(path, spec));
  stored_ = out_->spec().format;
  row_.resize(size_t(shape.width) * 4);
  converted_.resize(size_t(shape.width) * size_t(channels_) * stored_.size());
}

// A writer that did not finish closes with its file removed.
ImageWriter::~ImageWriter() = default;

void ImageWriter::Fail(const std::string& why) {
  throw Failure("cannot write " + path_ + ": " + (why.empty() ? "unknown error" : why));
}

void ImageWriter::CheckLibrary(bool ok) {
  if (ok && !out_->has_error()) return;
  const std::string why = FirstLineOf(out_->geterror());
  Fail(why.empty() ? "the image library failed" : why);
}

void ImageWriter::WriteRow(const float* rgba) {
  StoreAlpha(rgba, size_t(shape_.width), alpha_, row_.data());
  ConvertRow(row_.data(), size_t(shape_.width) * size_t(channels_), stored_, converted_.data());
  WriteStoredRow(converted_.data());
}

void ImageWriter::WriteStoredRow(const void* row) {
  // What the library prints is read once, at the end.
  CheckLibrary(out_->write_scanline(next_row_++, 0, stored_, row));
}

void ImageWriter::Finish(const std::function<void()>& committed) {
  if (next_row_ != shape_.height) Fail("only " + std::to_string(next_row_) + " rows written");
  const bool closed = out_->close();
  CheckLibrary(closed);
  out_.reset();
  if (sink_->bytes() == 0) Fail("the image library wrote nothing");
  sink_->Flush();
  file_->Commit(committed);
}

OIIO::TypeDesc ImageWriter::Check(const std::string& path, const FrameShape& shape,
                                  const ImageSettings& settings) {
  // A file in the folder, removed at once: the folder takes new files.
  { OutputFile probe(path); }
  try {
    return Trial(path, shape, settings);
  } catch (const ToolError& e) {
    // Said of the frame, since the library's words may not show what it could not take.
    const std::string prefix = "cannot write " + path + ": ";
    std::string why = e.what();
    if (why.rfind(prefix, 0) != 0) throw;
    throw Failure(prefix + "a frame of " + std::to_string(shape.width) + "x" +
                  std::to_string(shape.height) + " at " + std::to_string(shape.bits) +
                  " bits: " + why.substr(prefix.size()));
  }
}

OIIO::TypeDesc ImageWriter::Trial(const std::string& path, const FrameShape& shape,
                                  const ImageSettings& settings) {
  ImageWriter trial(path, shape, settings, true);
  const std::vector<float> blank(size_t(shape.width) * 4, 0.0f);
  for (int y = 0; y < shape.height; ++y) trial.WriteRow(blank.data());
  trial.CheckLibrary(trial.out_->close());
  trial.out_.reset();
  if (trial.sink_->bytes() == 0) trial.Fail("the image library wrote nothing");
  return trial.stored_;
}

OIIO::TypeDesc WriteRows(const std::string& path, const FrameShape& shape, const RowSource& rows,
                         const ImageSettings& settings, const std::function<void()>& committed) {
  ImageWriter writer(path, shape, settings);
  std::vector<float> row(size_t(shape.width) * 4);
  for (int y = 0; y < shape.height; ++y) {
    rows(y, row.data());
    writer.WriteRow(row.data());
  }
  writer.Finish(committed);
  return writer.stored();
}

OIIO::TypeDesc WriteImage(const std::string& path, const OIIO::ImageBuf& rgba, int bits,
                          const ImageSettings& settings) {
  if (rgba.spec().format != OIIO::TypeDesc::FLOAT || rgba.spec().nchannels != 4 ||
      !rgba.localpixels()) {
    return WriteImage(path, rgba.copy(OIIO::TypeDesc::FLOAT), bits, settings);
  }
  const int width = rgba.spec().width;
  const float* pixels = static_cast<const float*>(rgba.localpixels());
  return WriteRows(
      path, {width, rgba.spec().height, bits},
      [&](int y, float* row) {
        std::copy(pixels + size_t(y) * size_t(width) * 4,
                  pixels + size_t(y + 1) * size_t(width) * 4, row);
      },
      settings);
}

}  // namespace undulor_render

#include "tools/undulor_render/image_io.h"

#include <sys/stat.h>

#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <vector>

#include "tools/undulor_render/output_file.h"
#include "tools/undulor_render/tool_error.h"

namespace undulor_render {

namespace {

// The library's message, first line only.
std::string FirstLine(std::string message) {
  const size_t nl = message.find('\n');
  if (nl != std::string::npos) message.erase(nl);
  return message.empty() ? "unknown error" : message;
}

// A file's depth as the host's: 8 or 16-bit integers, else float (half included).
int BitsOf(const OIIO::TypeDesc& t) {
  switch (t.basetype) {
    case OIIO::TypeDesc::UINT8:
    case OIIO::TypeDesc::INT8:
      return 8;
    case OIIO::TypeDesc::UINT16:
    case OIIO::TypeDesc::INT16:
      return 16;
    default:
      return 32;
  }
}

// Channel types for a depth, best first: the first the format keeps is written. Half
// floats hold 8-bit values exactly but not 16-bit ones.
std::vector<OIIO::TypeDesc> Candidates(int bits) {
  if (bits <= 8) {
    return {OIIO::TypeDesc::UINT8, OIIO::TypeDesc::UINT16, OIIO::TypeDesc::HALF,
            OIIO::TypeDesc::FLOAT};
  }
  if (bits <= 16) return {OIIO::TypeDesc::UINT16, OIIO::TypeDesc::FLOAT};
  return {OIIO::TypeDesc::FLOAT, OIIO::TypeDesc::HALF, OIIO::TypeDesc::UINT16};
}

// The channel types of the formats that keep only some, by the library's format name;
// empty for one that keeps them all (TIFF, DPX ...). Asked of a table rather than of a
// trial open, which writers such as PNG's complain about when closed without pixels.
std::vector<OIIO::TypeDesc> KeptTypes(const std::string& format_name) {
  static const char* const k8and16[] = {"png", "pnm", "sgi", "jpeg2000"};
  static const char* const k8[] = {"jpeg", "bmp", "targa", "gif", "webp", "ico", "heif"};
  for (const char* name : k8and16) {
    if (format_name == name) return {OIIO::TypeDesc::UINT8, OIIO::TypeDesc::UINT16};
  }
  for (const char* name : k8) {
    if (format_name == name) return {OIIO::TypeDesc::UINT8};
  }
  if (format_name == "openexr") return {OIIO::TypeDesc::HALF, OIIO::TypeDesc::FLOAT};
  return {};
}

OIIO::TypeDesc ChannelTypeFor(const std::string& format_name, int bits) {
  const std::vector<OIIO::TypeDesc> kept = KeptTypes(format_name);
  const std::vector<OIIO::TypeDesc> candidates = Candidates(bits);
  for (const OIIO::TypeDesc& type : candidates) {
    if (kept.empty() || std::find(kept.begin(), kept.end(), type) != kept.end()) return type;
  }
  return kept.back();
}

}  // namespace

InputImage ReadImage(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) throw Failure("input " + path + " does not exist");
  if (S_ISDIR(st.st_mode)) throw Failure("input " + path + " is a folder, not an image");

  OIIO::ImageSpec config;
  config.attribute("oiio:UnassociatedAlpha", 1);
  auto in = OIIO::ImageInput::open(path, &config);
  if (!in) throw Failure("cannot read input " + path + ": " + FirstLine(OIIO::geterror()));
  const OIIO::ImageSpec& spec = in->spec();
  const int nch = spec.nchannels;
  if (spec.width <= 0 || spec.height <= 0 || nch <= 0) {
    throw Failure("input " + path + " holds no pixels");
  }
  if (spec.depth > 1) throw Failure("input " + path + " is a volume, not an image");
  if (int64_t(spec.width) * spec.height > (int64_t(1) << 28)) {
    throw Failure("input " + path + " is too large (" + std::to_string(spec.width) + "x" +
                  std::to_string(spec.height) + ")");
  }

  std::vector<float> pixels(size_t(spec.width) * size_t(spec.height) * size_t(nch));
  if (!in->read_image(0, 0, 0, nch, OIIO::TypeDesc::FLOAT, pixels.data())) {
    throw Failure("cannot read input " + path + ": " + FirstLine(in->geterror()));
  }

  // Grey, grey + alpha, RGB or RGBA (extra channels ignored).
  int alpha = spec.alpha_channel;
  if (alpha < 0 && nch == 2) alpha = 1;
  const bool grey = nch < 3 || (alpha >= 0 && alpha < 3);
  InputImage image;
  image.bits = BitsOf(spec.format);
  image.rgba.reset(OIIO::ImageSpec(spec.width, spec.height, 4, OIIO::TypeDesc::FLOAT));
  float* out = static_cast<float*>(image.rgba.localpixels());
  const size_t count = size_t(spec.width) * size_t(spec.height);
  for (size_t i = 0; i < count; ++i) {
    const float* p = &pixels[i * size_t(nch)];
    float* q = &out[i * 4];
    q[0] = p[0];
    q[1] = grey ? p[0] : p[1];
    q[2] = grey ? p[0] : p[2];
    q[3] = alpha >= 0 ? p[alpha] : 1.0f;
  }
  return image;
}

void ConfigureImageLibrary() {
  // OpenEXR's own workers each hold a buffer of the frame being written (about 60 MB for
  // a 2160p float frame) and buy little when one frame is written at a time.
  OIIO::attribute("exr_threads", 1);
}

void CheckWritableImageName(const std::string& path) {
  auto out = OIIO::ImageOutput::create(path);
  if (!out) {
    throw Failure("cannot write " + path + ": no image format for that name (" +
                  FirstLine(OIIO::geterror()) + ")");
  }
}

namespace {

// A unit-scale channel to an integer type, rounded and clamped.
template <class T>
T ToInteger(float v, float max) {
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return static_cast<T>(max);
  return static_cast<T>(v * max + 0.5f);
}

// One row of float RGBA into the file's channel type. The common types are converted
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

}  // namespace

OIIO::TypeDesc WriteRows(const std::string& path, int width, int height, int bits,
                         const RowSource& rows) {
  OutputFile file(path);
  auto out = OIIO::ImageOutput::create(path);
  if (!out) throw Failure("cannot write " + path + ": " + FirstLine(OIIO::geterror()));
  OIIO::ImageSpec spec(width, height, 4, ChannelTypeFor(out->format_name(), bits));
  spec.alpha_channel = 3;
  // Colour is straight: the writer must not divide it by alpha.
  spec.attribute("oiio:UnassociatedAlpha", 1);
  if (!out->open(file.temporary_path(), spec)) {
    throw Failure("cannot write " + path + ": " + FirstLine(out->geterror()));
  }
  const OIIO::TypeDesc format = out->spec().format;
  const size_t values = size_t(width) * 4;
  std::vector<float> row(values);
  std::vector<unsigned char> converted(values * format.size());
  for (int y = 0; y < height; ++y) {
    rows(y, row.data());
    ConvertRow(row.data(), values, format, converted.data());
    if (!out->write_scanline(y, 0, format, converted.data())) {
      throw Failure("cannot write " + path + ": " + FirstLine(out->geterror()));
    }
  }
  if (!out->close()) throw Failure("cannot write " + path + ": " + FirstLine(out->geterror()));
  out.reset();
  file.Commit();
  return format;
}

OIIO::TypeDesc WriteImage(const std::string& path, const OIIO::ImageBuf& rgba, int bits) {
  if (rgba.spec().format != OIIO::TypeDesc::FLOAT || rgba.spec().nchannels != 4 ||
      !rgba.localpixels()) {
    return WriteImage(path, rgba.copy(OIIO::TypeDesc::FLOAT), bits);
  }
  const int width = rgba.spec().width;
  const float* pixels = static_cast<const float*>(rgba.localpixels());
  return WriteRows(path, width, rgba.spec().height, bits, [&](int y, float* row) {
    std::copy(pixels + size_t(y) * size_t(width) * 4, pixels + size_t(y + 1) * size_t(width) * 4,
              row);
  });
}

OIIO::TypeDesc NaturalType(int bits) { return Candidates(bits).front(); }

OIIO::ImageBuf ResizeImage(const OIIO::ImageBuf& image, int width, int height,
                           const std::string& filter) {
  return OIIO::ImageBufAlgo::resize(image, filter, 0.0f,
                                    OIIO::ROI(0, width, 0, height, 0, 1, 0, 4));
}

}  // namespace undulor_render

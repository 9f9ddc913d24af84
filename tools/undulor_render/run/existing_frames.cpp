#include "tools/undulor_render/run/existing_frames.h"

#include <OpenImageIO/imageio.h>
#include <OpenImageIO/parallel.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>

#include "tools/undulor_render/common/library_messages.h"
#include "tools/undulor_render/common/tool_error.h"
#include "tools/undulor_render/footage/footage.h"

namespace undulor_render {

namespace {

constexpr int kStripRows = 64;

bool IsFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// A PNG file ends with its IEND chunk. One cut short is told by its end, unread: the
// image library's PNG reader (2.4) lets libpng jump out of its read callback past its
// error text, which then leaks.
bool EndsAsPngDoes(const std::string& path) {
  static const unsigned char kEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in || in.tellg() < std::streamoff(sizeof kEnd)) return false;
  unsigned char end[sizeof kEnd] = {};
  in.seekg(-std::streamoff(sizeof kEnd), std::ios::end);
  in.read(reinterpret_cast<char*>(end), sizeof end);
  return in && std::equal(std::begin(end), std::end(end), std::begin(kEnd));
}

bool ReadsWhole(const std::string& path, int width, int height) {
  if (!IsFile(path)) return false;
  const auto in = OIIO::ImageInput::open(path);
  if (!in) {
    OIIO::geterror();  // the file is rendered again; its error goes
    return false;
  }
  if (std::strcmp(in->format_name(), "png") == 0 && !EndsAsPngDoes(path)) return false;
  const OIIO::ImageSpec& spec = in->spec();
  if (spec.width != width || spec.height != height || spec.nchannels <= 0) return false;
  std::vector<float> strip(size_t(spec.width) * kStripRows * size_t(spec.nchannels));
  for (int y = spec.y; y < spec.y + spec.height; y += kStripRows) {
    const int end = std::min(y + kStripRows, spec.y + spec.height);
    if (!in->read_scanlines(0, 0, y, end, 0, 0, spec.nchannels, OIIO::TypeDesc::FLOAT,
                            strip.data())) {
      in->geterror();
      return false;
    }
  }
  // A truncated JPEG reads "successfully", with its error kept aside or printed.
  if (in->has_error()) {
    in->geterror();
    return false;
  }
  return OIIO::geterror().empty();
}

}  // namespace

std::vector<bool> WholeFrameFiles(const std::vector<std::string>& paths, int width, int height) {
  // Not a vector<bool>'s bits: several threads write beside one another.
  std::vector<char> whole(paths.size(), 0);
  OIIO::parallel_for(int64_t(0), int64_t(paths.size()), [&](int64_t i) {
    whole[size_t(i)] = ReadsWhole(paths[size_t(i)], width, height);
  });
  return std::vector<bool>(whole.begin(), whole.end());
}

bool WholeVideo(const std::string& path, long long frames, int width, int height) {
  if (!IsFile(path)) return false;
  try {
    const std::unique_ptr<Footage> video = OpenFootage(path);
    const FootageInfo& info = video->info();
    return info.kind == FootageKind::kVideo && info.frame_count >= frames && info.width == width &&
           info.height == height;
  } catch (const ToolError&) {
    return false;  // not a video that opens: rendered again
  }
}

}  // namespace undulor_render

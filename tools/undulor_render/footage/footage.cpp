#include "tools/undulor_render/footage/footage.h"

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <utility>

#include "tools/undulor_render/common/library_messages.h"
#include "tools/undulor_render/common/tool_error.h"
#include "tools/undulor_render/footage/frame_field.h"
#include "tools/undulor_render/footage/image_header.h"
#include "tools/undulor_render/footage/image_sequence.h"
#include "tools/undulor_render/footage/video_reader.h"

namespace undulor_render {

namespace {

class StillImage : public Footage {
 public:
  explicit StillImage(std::string path) : path_(std::move(path)) {
    const ImageHeader header = ReadImageHeader(path_);
    info_.kind = FootageKind::kStill;
    info_.width = header.width;
    info_.height = header.height;
    info_.pixel_aspect = header.pixel_aspect;
    info_.bits = header.bits;
    info_.half = header.half;
    info_.has_alpha = header.has_alpha;
    info_.metadata = header.metadata;
  }

  InputImage ReadFrame(long long) override { return ReadImage(path_); }
  bool concurrent_reads() const override { return true; }

 private:
  std::string path_;
};

class ImageInMemory : public Footage {
 public:
  ImageInMemory(InputImage image, const ImageMetadata& metadata) : image_(std::move(image)) {
    info_.kind = FootageKind::kStill;
    info_.width = image_.rgba.spec().width;
    info_.height = image_.rgba.spec().height;
    info_.bits = image_.bits;
    info_.metadata = metadata;
  }

  InputImage ReadFrame(long long) override {
    InputImage copy;
    copy.rgba = image_.rgba.copy(OIIO::TypeDesc::FLOAT);
    copy.bits = image_.bits;
    return copy;
  }

 private:
  InputImage image_;
};

std::string LowerExtension(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// A GIF of several pictures is an animation, read as a video is, with its frames' delays.
bool IsAnimatedGif(const std::string& path) {
  if (LowerExtension(path) != "gif") return false;
  auto in = OIIO::ImageInput::open(path);
  if (!in) {
    OIIO::geterror();  // the still's reader says what is wrong with it
    return false;
  }
  return in->seek_subimage(1, 0);
}

}  // namespace

void Footage::CheckFrames(long long, long long) const {}

std::function<InputImage()> Footage::StartRead(long long frame) {
  if (concurrent_reads()) return [this, frame] { return ReadFrame(frame); };
  auto image = std::make_shared<InputImage>(ReadFrame(frame));
  return [image] { return std::move(*image); };
}

bool IsVideoName(const std::string& path) {
  static const char* const kVideo[] = {"mov", "mp4", "m4v", "mkv", "avi", "webm", "mxf", "mts",
                                       "m2ts", "ts", "mpg", "mpeg", "wmv", "flv", "ogv", "3gp",
                                       "y4m", "nut"};
  const std::string ext = LowerExtension(path);
  return std::any_of(std::begin(kVideo), std::end(kVideo),
                     [&](const char* v) { return ext == v; });
}

std::unique_ptr<Footage> OpenFootage(const std::string& path,
                                     std::optional<hostsim::Ratio> video_rate) {
  // A file that exists under the very name is itself, '#' or not ("take#2.png").
  std::error_code ec;
  const bool literal = std::filesystem::is_regular_file(path, ec);
  bool several = false;
  if (std::optional<FrameField> field = FindFrameField(path, &several); field && !literal) {
    return std::make_unique<ImageSequence>(path, std::move(*field));
  }
  if (several && !literal) throw Failure("input " + path + " has more than one frame field");
  if (IsVideoName(path) || IsAnimatedGif(path)) {
    return std::make_unique<VideoReader>(path, video_rate);
  }
  return std::make_unique<StillImage>(path);
}

std::unique_ptr<Footage> StillFootage(InputImage image, const ImageMetadata& metadata) {
  return std::make_unique<ImageInMemory>(std::move(image), metadata);
}

}  // namespace undulor_render

#include "tools/undulor_render/footage/image_sequence.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "tools/undulor_render/common/tool_error.h"
#include "tools/undulor_render/footage/image_header.h"

namespace undulor_render {

namespace {

// The frame numbers of the files that match `field` in its folder.
std::vector<long long> FindFrames(const FrameField& field, const std::string& pattern) {
  const size_t slash = field.prefix.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : field.prefix.substr(0, slash + 1);
  const std::string leading = slash == std::string::npos ? "" : folder;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) throw Failure("input " + pattern + ": cannot list folder " + folder + ": " + ec.message());
  std::vector<long long> frames;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = leading + it->path().filename().string();
    if (const auto frame = field.FrameOf(name)) frames.push_back(*frame);
  }
  if (ec) throw Failure("input " + pattern + ": cannot list folder " + folder + ": " + ec.message());
  std::sort(frames.begin(), frames.end());
  return frames;
}

}  // namespace

ImageSequence::ImageSequence(std::string pattern, FrameField field)
    : pattern_(std::move(pattern)), field_(std::move(field)) {
  frames_ = FindFrames(field_, pattern_);
  if (frames_.empty()) throw Failure("input " + pattern_ + ": no file of the sequence exists");
  const ImageHeader header = ReadImageHeader(field_.NameOf(frames_.front()));
  info_.kind = FootageKind::kSequence;
  info_.width = header.width;
  info_.height = header.height;
  info_.pixel_aspect = header.pixel_aspect;
  info_.frame_rate = header.frame_rate;
  info_.first_frame = frames_.front();
  info_.frame_count = frames_.back() - frames_.front() + 1;
  info_.bits = header.bits;
  info_.half = header.half;
  info_.has_alpha = header.has_alpha;
  info_.metadata = header.metadata;
}

void ImageSequence::CheckInRange(long long frame) const {
  if (frame < info_.first_frame || frame > last_frame()) {
    throw Failure("input " + pattern_ + " has no frame " + std::to_string(frame) + " (frames " +
                  std::to_string(info_.first_frame) + "-" + std::to_string(last_frame()) + ")");
  }
}

InputImage ImageSequence::ReadFrame(long long frame) {
  CheckInRange(frame);
  const std::string path = field_.NameOf(frame);
  if (!std::binary_search(frames_.begin(), frames_.end(), frame)) {
    // Found missing when the sequence was opened; it may have arrived since.
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
      throw Failure("input " + pattern_ + ": frame " + std::to_string(frame) + " is missing (" +
                    path + ")");
    }
  }
  InputImage image = ReadImage(path);
  const OIIO::ImageSpec& spec = image.rgba.spec();
  if (spec.width != info_.width || spec.height != info_.height) {
    throw Failure("input " + path + " is " + std::to_string(spec.width) + "x" +
                  std::to_string(spec.height) + ", not " + std::to_string(info_.width) + "x" +
                  std::to_string(info_.height) + " as the sequence's first frame");
  }
  return image;
}

void ImageSequence::CheckFrames(long long first, long long last) const {
  first = std::max(first, info_.first_frame);
  last = std::min(last, last_frame());
  auto it = std::lower_bound(frames_.begin(), frames_.end(), first);
  for (long long f = first; f <= last; ++f, ++it) {
    if (it == frames_.end() || *it != f) {
      throw Failure("input " + pattern_ + ": frame " + std::to_string(f) + " is missing (" +
                    field_.NameOf(f) + ")");
    }
  }
}

}  // namespace undulor_render

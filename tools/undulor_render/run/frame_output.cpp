#include "tools/undulor_render/run/frame_output.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "tools/undulor_render/common/tool_error.h"
#include "tools/undulor_render/footage/image_io.h"
#include "tools/undulor_render/run/stop_signals.h"
#include "tools/undulor_render/run/world_image.h"

namespace undulor_render {

namespace {

// What the frames waiting to be written may hold at once; one frame is let in whatever
// its size.
constexpr size_t kWritingBytes = size_t(512) << 20;

size_t BytesOf(const hostsim::World& world) {
  return world ? size_t(world.get()->rowbytes) * size_t(world.height()) : 0;
}

// The frame as a layer-sized float image, for its thumbnail.
OIIO::ImageBuf LayerImage(const hostsim::World& world, int width, int height) {
  OIIO::ImageBuf layer(OIIO::ImageSpec(width, height, 4, OIIO::TypeDesc::FLOAT));
  float* dst = static_cast<float*>(layer.localpixels());
  for (int y = 0; y < height; ++y) LayerRowFromWorld(world, y, width, dst + size_t(y) * width * 4);
  return layer;
}

}  // namespace

FrameOutput::FrameOutput(const FrameOutputs& outputs, const FrameShape& shape,
                         const ImageSettings& images, const VideoSettings* video,
                         ContactSheet* sheet)
    : outputs_(outputs),
      shape_(shape),
      images_(images),
      colour_(outputs.colour.conversion),
      sheet_(sheet) {
  // A frame there already is in the frames' colour; the sheet holds the layer's.
  if (sheet && colour_.converts()) {
    colour_back_ = ColourConversion::Between(outputs.colour.output.name, outputs.colour.input.name)
                       .value_or(ColourConversion());
  }
  FrameWriterLimits limits;
  limits.max_bytes = kWritingBytes;
  limits.threads = outputs.write_threads;
  if (video) {
    video_ = std::make_unique<VideoWriter>(outputs.PathOf(outputs.sorted_frames.front()), *video);
    // A video's frames are converted for its codec on several threads and go in in
    // order, one at a time, each after the one before (see Submit).
    limits.threads = kVideoThreads;
  }
  writer_ = std::make_unique<FrameWriter>(limits);
  stats_.threads = writer_->threads();
  if (video_) {
    close_on_stop_ = std::make_unique<CloseOnStop>(
        video_->path(),
        [this](const std::function<void()>& committed) { return CloseVideoOnStop(committed); });
  }
}

FrameOutput::~FrameOutput() {
  close_on_stop_.reset();
  writer_.reset();
}

std::string FrameOutput::CloseVideoOnStop(const std::function<void()>& committed) {
  std::lock_guard<std::mutex> lock(video_mutex_);  // the frame being encoded goes in whole
  video_stopped_ = true;
  video_turn_changed_.notify_all();  // frames waiting for their turn go without it
  const long long frames = video_->frames_written();
  if (frames == 0) return "";
  if (!video_->complete()) {
    if (video_->finished()) throw Failure("its end had failed already");
    video_->Finish(committed);
  } else {
    committed();  // the render finished it just before the stop
  }
  return video_->path() + " closed with " + std::to_string(frames) + " of " +
         std::to_string(outputs_.sorted_frames.size()) + " frames, its last whole frame " +
         std::to_string(last_video_frame_);
}

hostsim::World FrameOutput::TakeWorld() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (free_worlds_.empty()) return hostsim::World();
  hostsim::World world = std::move(free_worlds_.back());
  free_worlds_.pop_back();
  return world;
}

void FrameOutput::GiveBack(hostsim::World world) {
  std::lock_guard<std::mutex> lock(mutex_);
  free_worlds_.push_back(std::move(world));
}

void FrameOutput::Written(long long frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++stats_.frames;
  if (!video_) ++stats_.files;
  stats_.first_frame = stats_.first_frame < 0 ? frame : std::min(stats_.first_frame, frame);
  stats_.last_frame = std::max(stats_.last_frame, frame);
}

bool FrameOutput::WriteVideoFrame(long long frame, long long turn, const hostsim::World& w) {
  const auto given_up = [&] { return video_stopped_ || video_failed_; };
  try {
    {
      std::lock_guard<std::mutex> lock(video_mutex_);
      if (given_up()) return false;
    }
    // Converted for the codec here, at once with other frames; then in, in order.
    const PF_EffectWorld& pixels = *w.get();
    // An 8 or 16-bit frame that covers the layer, its colour not converted, goes to the
    // codec's conversion from its own pixels; others by way of float rows.
    const bool covers = !colour_.converts() && pixels.origin_x == 0 && pixels.origin_y == 0 &&
                        pixels.width == shape_.width && pixels.height == shape_.height;
    Frame prepared;
    if (covers && w.depth() == hostsim::Depth::k8) {
      prepared = video_->PrepareArgb8(static_cast<const uint8_t*>(pixels.data), pixels.rowbytes);
    } else if (covers && w.depth() == hostsim::Depth::k16) {
      prepared = video_->PrepareArgb16(static_cast<const uint16_t*>(pixels.data), pixels.rowbytes);
    } else {
      const int width = shape_.width;
      prepared = video_->PrepareRows([&](int y, float* row) {
        LayerRowFromWorld(w, y, width, row);
        colour_.ApplyToRow(row, width);
      });
    }
    std::unique_lock<std::mutex> lock(video_mutex_);
    video_turn_changed_.wait(lock, [&] { return video_turn_ == turn || given_up(); });
    if (given_up()) return false;
    video_->Send(std::move(prepared));
    last_video_frame_ = frame;
    NoteFrameWritten(frame);  // said by a stop once the video is whole and closed
    ++video_turn_;
    video_turn_changed_.notify_all();
    return true;
  } catch (...) {
    // The frames after this one would wait for it for ever.
    std::lock_guard<std::mutex> lock(video_mutex_);
    video_failed_ = true;
    video_turn_changed_.notify_all();
    throw;
  }
}

void FrameOutput::Submit(long long frame, size_t index, hostsim::World world) {
  const size_t bytes = BytesOf(world);
  // The job owns the world; a copyable job holds it shared.
  auto owned = std::make_shared<hostsim::World>(std::move(world));
  const long long turn = video_ ? submitted_++ : 0;  // a video's frames go in in this order
  writer_->Submit(frame, bytes, [this, frame, index, turn, owned] {
    const hostsim::World& w = *owned;
    if (video_) {
      if (!WriteVideoFrame(frame, turn, w)) {
        GiveBack(std::move(*owned));
        return;
      }
    } else {
      WriteFrameFile(outputs_.PathOf(frame), w, [frame] { NoteFrameWritten(frame); });
    }
    Written(frame);
    if (sheet_) sheet_->Add(index, LayerImage(w, shape_.width, shape_.height));
    GiveBack(std::move(*owned));
  });
}

void FrameOutput::WriteFrameFile(const std::string& path, const hostsim::World& world,
                                 const std::function<void()>& committed) {
  const FrameShape& shape = shape_;
  ImageWriter writer(path, shape, images_);
  const int channels = writer.channels();
  // An 8-bit frame to an 8-bit file that holds straight colour, or an opaque one's RGB,
  // is its bytes as they are: no float between, unless its colour is converted.
  if (!colour_.converts() && world.depth() == hostsim::Depth::k8 &&
      writer.stored() == OIIO::TypeDesc::UINT8 &&
      (writer.alpha_store() == AlphaStore::kStraight || (channels == 3 && !shape.alpha))) {
    std::vector<unsigned char> row(size_t(shape.width) * size_t(channels));
    for (int y = 0; y < shape.height; ++y) {
      Rgba8RowFromWorld(world, y, shape.width, channels, row.data());
      writer.WriteStoredRow(row.data());
    }
  } else {
    std::vector<float> row(size_t(shape.width) * 4);
    for (int y = 0; y < shape.height; ++y) {
      LayerRowFromWorld(world, y, shape.width, row.data());
      colour_.ApplyToRow(row.data(), shape.width);
      writer.WriteRow(row.data());
    }
  }
  writer.Finish(committed);
}

void FrameOutput::AddExisting(long long frame, size_t index) {
  if (!sheet_) return;
  writer_->Submit(frame, 0, [this, frame, index] {
    OIIO::ImageBuf image = ReadImage(outputs_.PathOf(frame)).rgba;
    colour_back_.ApplyToImage(image);
    sheet_->Add(index, image);
  });
}

WritingStats FrameOutput::Finish() {
  const FrameWriterStats written = writer_->Finish();
  double finishing = 0;
  if (video_) {
    // The codec's last frames, which it holds back to look ahead, and the file's index.
    const auto start = std::chrono::steady_clock::now();
    WaitIfStopping();  // a stop closes the video itself
    std::lock_guard<std::mutex> lock(video_mutex_);
    if (video_stopped_) WaitIfStopping();
    video_->Finish();
    finishing = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stats_.files = 1;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  stats_.busy_seconds = written.busy_seconds + finishing;
  stats_.waited_seconds = written.waited_seconds + finishing;
  return stats_;
}

}  // namespace undulor_render

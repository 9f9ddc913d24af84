#include "tools/undulor_render/run/layer_source.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "tools/undulor_render/common/stopwatch.h"
#include "tools/undulor_render/common/tool_error.h"
#include "tools/undulor_render/footage/image_io.h"
#include "tools/undulor_render/run/world_image.h"

namespace undulor_render {

namespace {


// What the frames read ahead may hold at once; at least two frames are read ahead.
constexpr size_t kReadAheadBytes = size_t(512) << 20;
// Readers converting a video's pictures at once: each holds a frame at float and at the
// host's depth while it works, and a few keep ahead of the render.
constexpr unsigned kVideoReaders = 4;

bool LessThanOpaque(const OIIO::ImageBuf& rgba) {
  const float* p = static_cast<const float*>(rgba.localpixels());
  const size_t count = size_t(rgba.spec().width) * size_t(rgba.spec().height);
  for (size_t i = 0; i < count; ++i) {
    if (p[i * 4 + 3] < 1.0f) return true;
  }
  return false;
}

}  // namespace

// The footage's frames at the frames' size, scaled on the thread that reads them.
class LayerSource::Scaled : public Footage {
 public:
  Scaled(Footage& footage, int width, int height)
      : footage_(footage), width_(width), height_(height) {
    info_ = footage.info();
  }

  InputImage ReadFrame(long long frame) override { return Scale(footage_.ReadFrame(frame), 0); }
  bool concurrent_reads() const override { return footage_.concurrent_reads(); }
  // Scaled in the work, on its reader's thread alone: several readers share the cores.
  std::function<InputImage()> StartRead(long long frame) override {
    return [this, work = footage_.StartRead(frame)] { return Scale(work(), 1); };
  }

  // The area average of the pixels each one stands for, as a host's downsampled layer: a
  // sharp filter costs tens of milliseconds a frame.
  InputImage Scale(InputImage image, int threads) const {
    const OIIO::ImageSpec& spec = image.rgba.spec();
    if (spec.width != width_ || spec.height != height_) {
      image.rgba = ResizeImage(image.rgba, width_, height_, "box", threads);
    }
    return image;
  }

 private:
  Footage& footage_;
  int width_, height_;
};

LayerSource::LayerSource(Footage& footage, const RenderPlan& plan,
                         const std::vector<long long>& frames)
    : plan_(plan), scaled_(std::make_unique<Scaled>(footage, plan.width, plan.height)) {
  if (plan.footage == FootageKind::kStill || frames.empty()) return;
  std::vector<long long> wanted;
  wanted.reserve(frames.size());
  for (long long f : frames) wanted.push_back(plan.FootageFrameOf(f));
  // A frame at its largest: read as float, and made into the host's world.
  const size_t frame_bytes = std::max<size_t>(
      1, size_t(plan.layer_width) * size_t(plan.layer_height) * 4 * sizeof(float) +
             size_t(plan.width) * size_t(plan.height) * hostsim::PixelSize(plan.depth));
  ReadAheadLimits limits;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  limits.frames = std::clamp<size_t>(kReadAheadBytes / frame_bytes, 2, size_t(cores) + 1);
  const unsigned readers = footage.concurrent_reads() ? cores : std::min(cores, kVideoReaders);
  limits.threads = static_cast<unsigned>(std::min<size_t>(readers, limits.frames));
  ahead_ = std::make_unique<ReadAhead<hostsim::World>>(
      [this](long long f) { return [this, work = scaled_->StartRead(f)] { return Load(work()); }; },
      std::move(wanted), limits);
}

hostsim::World LayerSource::Load(const InputImage& image) {
  // The frames' channels were chosen from the first frame: a later file's alpha would be
  // dropped, and its transparent pixels written opaque.
  if (!plan_.alpha && image.has_alpha && LessThanOpaque(image.rgba)) {
    throw Failure("input " + image.path +
                  " has pixels less than opaque, but the frames are written without alpha, as "
                  "the sequence's first frame has none");
  }
  hostsim::World world;
  {
    std::lock_guard<std::mutex> lock(spare_mutex_);
    if (!spare_.empty()) {
      world = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  LoadImageIntoWorld(image.rgba, plan_.depth, world, 1);
  world->pix_aspect_ratio = plan_.settings.pixel_aspect;
  return world;
}

LayerSource::~LayerSource() = default;

const hostsim::World& LayerSource::Next() {
  const Clock::time_point start = Clock::now();
  if (!ahead_) {
    if (!still_loaded_) {
      LoadImageIntoWorld(scaled_->ReadFrame(0).rgba, plan_.depth, world_);
      world_->pix_aspect_ratio = plan_.settings.pixel_aspect;
      still_loaded_ = true;
    }
  } else {
    hostsim::World next = ahead_->Next();
    if (world_) {
      std::lock_guard<std::mutex> lock(spare_mutex_);
      spare_.push_back(std::move(world_));
    }
    world_ = std::move(next);
  }
  waited_ += SecondsSince(start);
  return world_;
}

double LayerSource::reading_seconds() const { return ahead_ ? ahead_->busy_seconds() : 0; }

unsigned LayerSource::reading_threads() const { return ahead_ ? ahead_->threads() : 0; }

}  // namespace undulor_render

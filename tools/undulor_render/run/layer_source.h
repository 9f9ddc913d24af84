// The layer of each frame as the host sees it: the footage's frame at the frames' size
// and depth. Footage is read ahead on threads of its own, scaled there and made into
// the host's input world there too, so that the render only takes it; worlds are used
// again once their frame is rendered. A still is read once into one world kept for the
// whole render, so that the host's work on it (the area sampler's table) is done once.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "hostsim/world.h"
#include "tools/undulor_render/footage/footage.h"
#include "tools/undulor_render/plan/render_plan.h"
#include "tools/undulor_render/run/read_ahead.h"

namespace undulor_render {

class LayerSource {
 public:
  // `frames`: the frames to be rendered, in order. `footage` must outlive this.
  LayerSource(Footage& footage, const RenderPlan& plan, const std::vector<long long>& frames);
  ~LayerSource();
  LayerSource(const LayerSource&) = delete;
  LayerSource& operator=(const LayerSource&) = delete;

  // The input world of the next frame of the list, valid until the next call. Throws
  // the failure of reading it.
  const hostsim::World& Next();

  // Seconds spent reading on the readers' threads, all together; the threads.
  double reading_seconds() const;
  unsigned reading_threads() const;
  // Seconds the render waited for a frame, and spent putting it in the world.
  double waited_seconds() const { return waited_; }

 private:
  class Scaled;

  const RenderPlan& plan_;
  std::unique_ptr<Scaled> scaled_;
  hostsim::World Load(const InputImage& image);  // on a reader's thread

  // Before ahead_, whose readers take from it until they are stopped.
  std::mutex spare_mutex_;
  std::vector<hostsim::World> spare_;  // rendered frames' worlds, for readers to fill again
  std::unique_ptr<ReadAhead<hostsim::World>> ahead_;  // none for a still
  hostsim::World world_;
  bool still_loaded_ = false;
  double waited_ = 0;
};

}  // namespace undulor_render

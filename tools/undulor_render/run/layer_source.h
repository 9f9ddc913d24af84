// The layer of each frame as the host sees it: the footage's frame at the frames' size
// and depth, in one input world kept for the whole render. Footage is read ahead on
// threads of its own and scaled there; a still is read once, so that the host's work
// on its world (the area sampler's table) is done once for the whole render.
#pragma once

#include <memory>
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

  // The input world of the next frame of the list. Its pixels are replaced, and the
  // host told that they changed, only when that frame's footage frame is not the last
  // one's. Throws the failure of reading it.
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
  std::unique_ptr<ReadAhead> ahead_;  // none for a still
  hostsim::World world_;
  bool still_loaded_ = false;
  double waited_ = 0;
};

}  // namespace undulor_render

// Where rendered frames go while the next ones render: the files of an image sequence
// written on a pool of threads, or a video encoded in order on a thread of its own (and
// on its codec's). The host renders into worlds taken from here, and a world comes back
// once its frame is written, so that the frames in flight are bounded in number and
// bytes and no frame's memory is made anew.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hostsim/world.h"
#include "tools/undulor_render/output/colour_conversion.h"
#include "tools/undulor_render/output/contact_sheet.h"
#include "tools/undulor_render/output/image_settings.h"
#include "tools/undulor_render/output/image_writer.h"
#include "tools/undulor_render/output/video_writer.h"
#include "tools/undulor_render/plan/output_checks.h"
#include "tools/undulor_render/run/frame_writer.h"
#include "tools/undulor_render/run/stop_signals.h"

namespace undulor_render {

struct WritingStats {
  long long files = 0;          // image files written; 1 for a video
  long long frames = 0;         // frames written into them
  double busy_seconds = 0;      // on the writers' threads, all together
  double waited_seconds = 0;    // the render waited for room, and for the last frames
  unsigned threads = 0;
  long long first_frame = -1, last_frame = -1;  // the lowest and highest written
};

class FrameOutput {
 public:
  // For a video, `video` holds its settings and the writer is opened here, before the
  // first frame. `sheet` may be null.
  FrameOutput(const FrameOutputs& outputs, const FrameShape& shape, const ImageSettings& images,
              const VideoSettings* video, ContactSheet* sheet);
  // Frames not yet started are dropped, those being written finished; a video not
  // finished is removed. A stop closes the video instead, with the frames written.
  ~FrameOutput();
  FrameOutput(const FrameOutput&) = delete;
  FrameOutput& operator=(const FrameOutput&) = delete;

  // A world for the host to render the next frame into: one that has been written, when
  // there is one.
  hostsim::World TakeWorld();
  // The rendered world of `frame`, the `index`-th of the render, to be written. Waits
  // while the frames in flight are at their limit; throws the failure of an earlier
  // frame.
  void Submit(long long frame, size_t index, hostsim::World world);
  // A frame whose file is there already (--skip-existing): its thumbnail from the file.
  void AddExisting(long long frame, size_t index);
  // Waits for every frame and finishes the video; throws the first failure.
  WritingStats Finish();

 private:
  void WriteFrameFile(const std::string& path, const hostsim::World& world,
                      const std::function<void()>& committed);
  void Written(long long frame);
  void GiveBack(hostsim::World world);

  // A video's frame, converted and then sent in its turn; false when the video was given
  // up first (stopped, or an earlier frame failed).
  bool WriteVideoFrame(long long frame, long long turn, const hostsim::World& w);
  // A stop closes the video with the frames written so far: what its line says of them.
  std::string CloseVideoOnStop(const std::function<void()>& committed);

  const FrameOutputs& outputs_;
  FrameShape shape_;  // every frame's: its channels chosen before the first
  ImageSettings images_;
  ColourConversion colour_;       // into the frames' colour space, as they are written
  ColourConversion colour_back_;  // from it, for a frame there already, into the sheet
  ContactSheet* sheet_;
  std::unique_ptr<VideoWriter> video_;

  // The video's frames, converted on several writer threads and sent in the order they
  // were submitted; the video finished by the render or by a stop.
  static constexpr unsigned kVideoThreads = 3;
  std::mutex video_mutex_;
  std::condition_variable video_turn_changed_;
  long long submitted_ = 0;     // on the render's thread
  long long video_turn_ = 0;    // the next to go in
  bool video_stopped_ = false;  // by a stop: no frame more goes in
  bool video_failed_ = false;   // a frame failed: none after it goes in
  long long last_video_frame_ = -1;

  std::mutex mutex_;  // what follows, from the writers' threads
  std::vector<hostsim::World> free_worlds_;
  WritingStats stats_;

  std::unique_ptr<FrameWriter> writer_;         // its jobs finish before the rest goes
  std::unique_ptr<CloseOnStop> close_on_stop_;  // last: gone before what it closes
};

}  // namespace undulor_render

// The frames a render needs, read on threads of their own a few frames ahead of the
// renderer, and handed over in order. Footage that allows it (a sequence's files) is
// read on several threads at once; a video on one, its decoder having threads of its own.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "tools/undulor_render/footage/footage.h"

namespace undulor_render {

struct ReadAheadLimits {
  unsigned threads = 0;  // readers where the footage allows several; 0: one a core
  size_t frames = 0;     // frames read and not yet taken, at most; 0: one more than readers
};

class ReadAhead {
 public:
  // Starts reading `frames` (footage frame numbers, in the order they will be taken).
  // `footage` must outlive this.
  ReadAhead(Footage& footage, std::vector<long long> frames, const ReadAheadLimits& limits = {});
  // Stops the readers; frames read and not taken are let go.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The next frame of the list, waiting for it if it is not read yet. Throws the
  // failure of reading it; no frame after a failed one is read.
  InputImage Next();
  // True while frames remain to be taken.
  bool more() const;

  unsigned threads() const { return static_cast<unsigned>(readers_.size()); }
  // Seconds the readers spent reading, all together, and the taker spent waiting.
  double busy_seconds() const;
  double waited_seconds() const { return waited_; }

 private:
  struct Result {
    InputImage image;
    std::exception_ptr failure;
  };

  void Read();

  Footage& footage_;
  const std::vector<long long> frames_;
  size_t window_;
  mutable std::mutex mutex_;
  std::condition_variable claimable_;  // a frame taken, or stopping
  std::condition_variable ready_;      // a frame read
  std::map<size_t, Result> results_;   // by position in frames_
  size_t claimed_ = 0;                 // positions given to readers
  size_t taken_ = 0;                   // positions handed over
  bool stopping_ = false;
  std::exception_ptr failure_;         // the one thrown, thrown again by a later Next
  double busy_ = 0;
  double waited_ = 0;
  std::vector<std::thread> readers_;
};

}  // namespace undulor_render

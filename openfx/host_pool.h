// Stand-in hosts of the effect for one OpenFX instance: each frame rendered takes one for
// itself, so that a host rendering several frames of an instance at once (the plug-in is
// fully thread safe) gives each its own.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "hostsim/host.h"
#include "openfx/host_threads.h"

namespace undulor_ofx {

class HostPool {
  struct Entry {
    std::shared_ptr<HostThreads> threads;
    std::unique_ptr<hostsim::Host> host;
    hostsim::World input;  // kept from frame to frame, as a host recycles its buffers
    hostsim::World output;
  };

 public:
  // A host for one frame. It goes back to the pool when the frame calls Keep, and is
  // thrown away otherwise: a frame that failed half-way leaves nothing for the next.
  class Lease {
   public:
    Lease(HostPool& pool, std::unique_ptr<Entry> entry) : pool_(pool), entry_(std::move(entry)) {}
    Lease(Lease&&) = default;
    ~Lease();
    hostsim::Host& host() { return *entry_->host; }
    HostThreads& threads() { return *entry_->threads; }
    hostsim::World& input() { return entry_->input; }
    hostsim::World& output() { return entry_->output; }
    void Keep() { keep_ = true; }

   private:
    HostPool& pool_;
    std::unique_ptr<Entry> entry_;
    bool keep_ = false;
  };

  // An idle host, or a new one with the effect set up on it (GLOBAL_SETUP and
  // PARAMS_SETUP). Throws an OfxFailure when the effect refuses its setup.
  Lease Take();

  // The effect instance on every idle host goes away, as when the OpenFX instance does:
  // the rules the effect broke on the way out, one line each.
  std::vector<std::string> EndAll();

  // The idle hosts go without a word: for a destructor with no memory left to report in.
  void Clear() noexcept;

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<Entry>> idle_;
};

}  // namespace undulor_ofx

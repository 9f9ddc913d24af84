// One instance of the filter: a frei0r host's instance, made for one frame size, with
// the effect hosted by the stand-in host inside it. frei0r lets one thread at a time into
// an instance, any thread; instances run at once on threads of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "frei0r/frame_controls.h"
#include "frei0r/pulse_record.h"
#include "hostsim/host.h"

namespace undulor_frei0r {

// Why a frame was not rendered: what the user reads, and what makes frames fail alike,
// told once for a run of them (for a parameter out of range, its name, not its value).
struct FrameFailure {
  std::string kind;
  std::string why;
};

class FilterInstance {
 public:
  FilterInstance(unsigned width, unsigned height);
  // Reports, in a line, what the effect left behind.
  ~FilterInstance();
  FilterInstance(const FilterInstance&) = delete;
  FilterInstance& operator=(const FilterInstance&) = delete;

  // frei0r's parameter values: a double for bools and doubles, a char* for the string
  // (copied; the instance keeps its own).
  void SetParam(int index, const void* value);
  void GetParam(int index, void* value) const;

  // One frame at the host's time. On any failure the frame is the input, unchanged, and
  // one line on stderr says why (once for a run of frames that fail alike).
  void Update(double time, const uint32_t* in, uint32_t* out) noexcept;

 private:
  // Renders into `out`; none on success, else why not, with `out` untouched.
  std::optional<FrameFailure> Render(double time, const uint32_t* in, uint32_t* out);
  // The pulse level's history for a frame at `units`, or why there is none.
  std::string PulseHistory(A_long units, double live_level, hostsim::Animated& history);
  // Empty, or the first of the host's broken rules since the last call and how many.
  std::string TakeBrokenRules();
  void Report(double time, const FrameFailure& failure) noexcept;

  A_long width_, height_;
  std::unique_ptr<hostsim::Host> host_;
  std::string unusable_;  // why no frame can be rendered at all (size, setup)
  ParamValues values_;
  std::string keys_text_;
  // pulse_keys as last parsed, and what was wrong with it.
  std::string parsed_text_;
  hostsim::Animated parsed_keys_;
  std::string keys_error_;
  PulseRecord record_;
  hostsim::World input_, output_;
  std::string last_failure_;  // the kind last told, not told again until a frame renders
};

}  // namespace undulor_frei0r

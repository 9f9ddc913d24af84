#include "frei0r/filter_instance.h"

#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>

#include "effect/param_ids.h"
#include "entry/main_entry.h"
#include "frei0r/frame_pixels.h"
#include "frei0r/frame_time.h"
#include "frei0r/messages.h"
#include "frei0r/shared_workers.h"
#include "hostsim/gbk_text.h"
#include "hostsim/keyframes.h"

namespace undulor_frei0r {

namespace {

// frei0r's smallest frame. Its API also asks hosts for multiples of 8 and at most 2048,
// but the hosts hand 4K frames and editors' 540p previews (960 x 540), which the effect
// renders like any other: refusing them would make the effect vanish there.
constexpr unsigned kSmallest = 8;

std::string ErrorText(PF_Err err) { return "error " + std::to_string(err); }

// A failure that is alike only to the same words.
FrameFailure Because(std::string why) { return {why, std::move(why)}; }

hostsim::HostSettings InitialSettings(A_long width, A_long height) {
  hostsim::HostSettings s;
  s.layer_width = width;
  s.layer_height = height;
  s.time_scale = kTimeScale;
  // frei0r says nothing of a frame's duration, and the effect reads none.
  s.time_step = 1;
  // Setup runs on the calling thread; frames on the process's shared pool, joined on
  // the first frame.
  s.threads = 1;
  s.in_process = true;
  // The effect reaches the stand-in host's iteration and samplers a row at a time.
  s.inline_suite = true;
  s.print_violations = false;  // each frame's are taken and reported in one line
  return s;
}

}  // namespace

FilterInstance::FilterInstance(unsigned width, unsigned height)
    : width_(A_long(width)), height_(A_long(height)), values_(DefaultParamValues()) {
  if (width < kSmallest || height < kSmallest) {
    unusable_ = std::to_string(width) + " x " + std::to_string(height) +
                " frames: frei0r's frames are at least 8 pixels wide and high";
    return;
  }
  host_ = std::make_unique<hostsim::Host>(&MainEntry, InitialSettings(width_, height_));
  host_->trace().enabled = false;  // nobody reads it; it would grow by every call
  const PF_Err err = host_->Setup();
  const std::string broken = TakeBrokenRules();
  if (err) {
    unusable_ = "the effect refused its setup (" + ErrorText(err) + ")";
  } else if (!broken.empty()) {
    unusable_ = "the effect's setup: " + broken;
  } else if (host_->declarations().size() + 1 < PARAM_COUNT) {
    unusable_ = "the effect declared " + std::to_string(host_->declarations().size()) +
                " controls, fewer than it has";
  }
}

FilterInstance::~FilterInstance() {
  if (!host_) return;
  try {
    const std::vector<std::string> broken = host_->EndInstance();
    if (!broken.empty()) PrintLine("an instance went away: " + broken.front());
  } catch (...) {
    PrintLine("an instance went away: out of memory");
  }
}

void FilterInstance::SetParam(int index, const void* value) {
  if (!value || index < 0 || index >= kFilterParamCount) return;
  if (kFilterParams[index].type == F0R_PARAM_STRING) {
    const char* text = *static_cast<const char* const*>(value);
    keys_text_ = text ? text : "";
  } else {
    values_[size_t(index)] = *static_cast<const double*>(value);
  }
}

void FilterInstance::GetParam(int index, void* value) const {
  if (!value || index < 0 || index >= kFilterParamCount) return;
  if (kFilterParams[index].type == F0R_PARAM_STRING) {
    // frei0r: the instance's own copy, which the host does not free.
    *static_cast<const char**>(value) = keys_text_.c_str();
  } else {
    *static_cast<double*>(value) = values_[size_t(index)];
  }
}

void FilterInstance::Update(double time, const uint32_t* in, uint32_t* out) noexcept {
  if (!in || !out) return;
  std::optional<FrameFailure> failure;
  try {
    failure = Render(time, in, out);
  } catch (const std::bad_alloc&) {
    failure = Because("out of memory");
  } catch (const std::exception& e) {
    failure = Because(std::string("the stand-in host: ") + e.what());
  } catch (...) {
    failure = Because("an unknown failure");
  }
  if (!failure) {
    last_failure_.clear();
    return;
  }
  try {
    // A rule broken on the way out is this frame's too, not the next one's.
    if (host_) host_->TakeViolations();
  } catch (...) {
  }
  Report(time, *failure);
  PassThrough(in, out, width_, height_);
}

std::optional<FrameFailure> FilterInstance::Render(double time, const uint32_t* in, uint32_t* out) {
  if (!unusable_.empty()) return Because(unusable_);
  const bool in_ms = IsTrue(values_[kTimeInMs]);
  const std::optional<A_long> units = EffectTime(time, in_ms);
  if (!units) {
    return FrameFailure{"time", "the time " + HostTimeText(time, in_ms) +
                                    " is not finite or lies beyond the effect's +-2^31 ms "
                                    "(in ffmpeg, a frame it copied to padded rows may have no "
                                    "time: pad the width to a multiple of 64 first, see the "
                                    "README)"};
  }
  FrameControls controls;
  if (std::optional<OutOfRange> outside =
          ToControls(values_, width_, height_, host_->declarations(), controls)) {
    return FrameFailure{kFilterParams[outside->param].name, std::move(outside->why)};
  }
  hostsim::Animated history;
  const std::string why = PulseHistory(*units, controls.pulse, history);
  if (!why.empty()) return Because(why);

  hostsim::HostSettings& s = host_->settings();
  if (!s.workers) s.workers = SharedWorkers();
  s.current_time = *units;
  s.quality = controls.draft ? PF_Quality_LO : PF_Quality_HI;
  host_->SetPoint(PARAM_CENTER, controls.center_x, controls.center_y);
  host_->SetValue(PARAM_TIME_SPAN, controls.span);
  host_->SetValue(PARAM_AMPLITUDE, controls.amplitude);
  host_->SetValue(PARAM_BUMP_MAP, controls.bump ? 1.0 : 0.0);
  host_->SetValue(PARAM_PULSE_LEVEL, history);

  if (!input_) input_ = hostsim::World(hostsim::Depth::k8, width_, height_);
  LoadFrame(in, input_);
  const PF_Err err = host_->RenderSmart(input_, output_);
  const std::string broken = TakeBrokenRules();
  if (!broken.empty()) return Because(broken);
  if (err) {
    // The effect's message, when it left one, is in its own code page; the next frame
    // starts without it.
    PF_OutData& od = host_->out_data();
    std::string said;
    if (od.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE) {
      said = hostsim::GbkToUtf8(
          std::string_view(od.return_msg, strnlen(od.return_msg, sizeof od.return_msg)));
    }
    od.out_flags &= ~PF_OutFlag_DISPLAY_ERROR_MESSAGE;
    od.return_msg[0] = '\0';
    return Because("the effect failed the frame with " + ErrorText(err) +
                   (said.empty() ? "" : ": " + said));
  }
  StoreFrame(output_, width_, height_, out);
  return std::nullopt;
}

std::string FilterInstance::PulseHistory(A_long units, double live_level,
                                         hostsim::Animated& history) {
  if (keys_text_.empty()) {
    record_.Record(units, live_level);
    history = record_.History();
    return "";
  }
  if (keys_text_ != parsed_text_) {
    parsed_text_ = keys_text_;
    keys_error_.clear();
    if (!hostsim::ParseAnimated(keys_text_, parsed_keys_, keys_error_)) {
      if (keys_error_.empty()) keys_error_ = "not keyframes";
    } else {
      keys_error_ = CheckPulseKeys(parsed_keys_, host_->declarations());
    }
    if (!keys_error_.empty()) keys_error_ = "pulse_keys \"" + keys_text_ + "\": " + keys_error_;
  }
  history = parsed_keys_;
  return keys_error_;
}

std::string FilterInstance::TakeBrokenRules() {
  const std::vector<std::string> broken = host_->TakeViolations();
  if (broken.empty()) return "";
  std::string line = "the effect broke a rule of the host's API: " + broken.front();
  if (broken.size() > 1) line += " (and " + std::to_string(broken.size() - 1) + " more)";
  return line;
}

void FilterInstance::Report(double time, const FrameFailure& failure) noexcept {
  try {
    if (failure.kind == last_failure_) return;
    last_failure_ = failure.kind;
    const bool in_ms = IsTrue(values_[kTimeInMs]);
    PrintLine("frame at " + HostTimeText(time, in_ms) + ": " + failure.why +
              "; the frame is passed through unchanged");
  } catch (...) {
    PrintLine("out of memory; a frame is passed through unchanged");
  }
}

}  // namespace undulor_frei0r

// A record of the host calls an effect made, in order. Per-pixel calls (samplers, the
// square root) are not traced; Faults counts them.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "host/effect_types.h"
#include "hostsim/host_calls.h"

namespace hostsim {

struct TraceArg {
  std::string key;
  std::string value;  // already formatted
  bool is_string;     // quoted in JSON
};

struct TraceEvent {
  HostCall call;
  std::vector<TraceArg> args;
  PF_Err result = 0;

  // The integer argument of that key; `fallback` if there is none.
  int64_t Int(const std::string& key, int64_t fallback = 0) const;
  std::string Str(const std::string& key) const;
};

class Trace {
 public:
  void Record(TraceEvent event);
  std::vector<TraceEvent> Events() const;
  // The events of one call, in order.
  std::vector<TraceEvent> Of(HostCall call) const;
  void Clear();
  bool enabled = true;

 private:
  mutable std::mutex mutex_;
  std::vector<TraceEvent> events_;
};

// Builds an event argument by argument: Event(HostCall::kFill).Int("x", 1).Str("n", "a").
class EventBuilder {
 public:
  explicit EventBuilder(HostCall call) { event_.call = call; }
  EventBuilder& Int(const std::string& key, int64_t value);
  EventBuilder& Str(const std::string& key, const std::string& value);
  EventBuilder& Rect(const std::string& key, const PF_LRect* rect);
  TraceEvent Done(PF_Err result) {
    event_.result = result;
    return std::move(event_);
  }

 private:
  TraceEvent event_;
};

// One JSON object on one line: {"call":"checkout_param","index":2,...,"result":0}.
std::string ToJsonLine(const TraceEvent& event);

}  // namespace hostsim

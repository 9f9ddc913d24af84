#include "hostsim/trace.h"

#include <cstdio>
#include <cstdlib>

namespace hostsim {

int64_t TraceEvent::Int(const std::string& key, int64_t fallback) const {
  for (const TraceArg& a : args) {
    if (a.key == key && !a.is_string) return std::strtoll(a.value.c_str(), nullptr, 10);
  }
  return fallback;
}

std::string TraceEvent::Str(const std::string& key) const {
  for (const TraceArg& a : args) {
    if (a.key == key) return a.value;
  }
  return {};
}

void Trace::Record(TraceEvent event) {
  if (!enabled) return;
  std::lock_guard<std::mutex> lock(mutex_);
  events_.push_back(std::move(event));
}

std::vector<TraceEvent> Trace::Events() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

std::vector<TraceEvent> Trace::Of(HostCall call) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<TraceEvent> out;
  for (const TraceEvent& e : events_) {
    if (e.call == call) out.push_back(e);
  }
  return out;
}

void Trace::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.clear();
}

EventBuilder& EventBuilder::Int(const std::string& key, int64_t value) {
  event_.args.push_back({key, std::to_string(value), false});
  return *this;
}

EventBuilder& EventBuilder::Str(const std::string& key, const std::string& value) {
  event_.args.push_back({key, value, true});
  return *this;
}

EventBuilder& EventBuilder::Rect(const std::string& key, const PF_LRect* rect) {
  if (!rect) {
    event_.args.push_back({key, "null", false});
    return *this;
  }
  char buf[96];
  std::snprintf(buf, sizeof buf, "[%d,%d,%d,%d]", static_cast<int>(rect->left),
                static_cast<int>(rect->top), static_cast<int>(rect->right),
                static_cast<int>(rect->bottom));
  event_.args.push_back({key, buf, false});
  return *this;
}

namespace {

void AppendJsonString(std::string& out, const std::string& s) {
  out += '"';
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

}  // namespace

std::string ToJsonLine(const TraceEvent& event) {
  std::string out = "{\"call\":";
  AppendJsonString(out, std::string(HostCallName(event.call)));
  for (const TraceArg& a : event.args) {
    out += ',';
    AppendJsonString(out, a.key);
    out += ':';
    if (a.is_string) {
      AppendJsonString(out, a.value);
    } else {
      out += a.value;
    }
  }
  out += ",\"result\":" + std::to_string(event.result) + "}";
  return out;
}

}  // namespace hostsim

// A strict OpenFX host for the plug-in's tests: it loads the built bundle by path, sends
// the actions in the order a host does (load, describe, describe in context, create
// instance, the region actions, render, destroy) and checks what a host would: handles it
// gave out, properties of the right type in the right set, every image fetched released
// before the action returns, nothing fetched outside the region of interest or at another
// time than the frame's. Parameters are served from keyframes, so the effect's history is
// read from the host's animation. Broken rules are collected (TakeViolations).
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "hostsim/animated.h"
#include "hostsim/world.h"
#include "openfx/api/ofx_image_effect.h"
#include "openfx/api/ofx_message.h"
#include "openfx/api/ofx_multi_thread.h"
#include "openfx/api/ofx_param.h"
#include "plugin_binary.h"
#include "property_set.h"

namespace ofx_test {

struct HostOptions {
  // kOfxImageEffectPropFrameRate on the instance and its clips; MLT's module keeps it
  // to itself.
  bool gives_frame_rate = true;
  double fps = 30.0;
  bool multi_thread_suite = true;
  unsigned cpus = 4;
  // The message suite's highest version the host has: 2, 1 (no persistent messages) or
  // none (0).
  int message_suite = 2;
  // paramGetValueAtTime answers with the value at the frame being rendered, whatever
  // time is asked for, as MLT's does.
  bool ignores_param_time = false;
  // Images whose rows are this many bytes longer than their pixels (a host that aligns
  // rows), and whose rows run top down (row bytes negative, as the API allows).
  int row_padding = 0;
  bool rows_top_down = false;
};

// A source's picture: straight RGBA floats at full resolution, row 0 the bottom row.
struct Picture {
  int width = 0, height = 0;
  std::vector<float> rgba;
  float* At(int x, int y) { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
  const float* At(int x, int y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

struct Message {
  std::string type, text;
};

class TestHost;
class Effect;

class Param {
 public:
  Param(Effect& owner, std::string type, std::string name, bool instance);
  Effect& owner;
  const std::string type, name;
  PropertySet props;
  // An instance's value: one animation over seconds per dimension (a boolean is 0 or 1),
  // or the text of a string parameter. From the descriptor's default at creation.
  std::vector<hostsim::Animated> values;
  std::string text;
  // paramGetValueAtTime refuses (kOfxStatFailed), as a host whose animation cannot be read.
  std::atomic<bool> refuse_reads{false};

  // Times (frames) paramGetValueAtTime was asked for, in order.
  std::vector<double> ReadTimes() const;
  void ClearReadTimes();

 private:
  friend struct ParamSuiteImpl;
  mutable std::mutex mutex_;
  std::vector<double> read_times_;
};

class Clip {
 public:
  Clip(Effect& owner, std::string name, bool instance);
  Effect& owner;
  const std::string name;
  PropertySet props;
  // An instance's source clip: the picture it gives, and how.
  Picture picture;
  bool fail_fetch = false;
  // Its region of definition is infinite, as a generator's (the picture is what it gives).
  bool infinite_region = false;
  // Where the picture's bottom left pixel lies, in canonical coordinates: a source moved
  // by a transform upstream, its region of definition off the origin.
  OfxPointI origin{0, 0};
};

// A descriptor or an instance: its properties, clips and parameters.
class Effect {
 public:
  Effect(TestHost& host, std::string what, bool instance);
  ~Effect();
  TestHost& host;
  const bool instance;
  PropertySet props;
  std::map<std::string, std::unique_ptr<Clip>> clips;
  std::vector<std::unique_ptr<Param>> params;  // in the order defined
  Param* FindParam(const std::string& name);
  Clip* FindClip(const std::string& name);
  OfxImageEffectHandle handle() { return reinterpret_cast<OfxImageEffectHandle>(this); }

  // Per render: the region of interest the plug-in asked for the source, the frame's
  // time, and when abort answers yes.
  std::mutex frame_mutex;
  std::optional<OfxRectD> source_roi;
  std::atomic<int> abort_after_calls{-1};  // -1: never
  std::atomic<int> abort_calls{0};
};

// What the host makes of one frame.
struct FrameRequest {
  double time = 0;
  double scale = 1;                // render scale on both axes
  std::optional<OfxRectI> window;  // pixel coordinates; the whole output when absent
  bool draft = false;
};

struct OutputImage {
  OfxRectI bounds{};
  hostsim::Depth depth = hostsim::Depth::k8;
  bool premultiplied = false;
  std::vector<unsigned char> pixels;  // rows bottom up, no padding
  // Channel c of pixel (x, y) in unit scale (1 = full), as the image holds it.
  float Unit(int x, int y, int c) const;
};

struct Frame {
  OfxStatus status = kOfxStatFailed;
  OfxRectD rod{};  // the region of definition the plug-in gave
  OutputImage output;
};

class TestHost {
 public:
  explicit TestHost(HostOptions options = {});
  ~TestHost();
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  const HostOptions& options() const { return options_; }

  // The bundle's binary by path: the two exports, the plug-in record (API and version
  // checked), setHost, then the load and describe actions. Throws std::runtime_error on
  // failure.
  void Load(const std::string& path);
  const OfxPlugin& plugin() const { return *plugin_; }
  Effect& descriptor() { return *descriptor_; }

  OfxStatus DescribeInContext(const std::string& context);
  Effect& ContextDescriptor(const std::string& context) { return *contexts_.at(context); }

  // An instance in a context described before, its parameters at their defaults and its
  // source unconnected until a picture is given. Throws when the plug-in refuses it.
  Effect& CreateInstance(const std::string& context, hostsim::Depth depth = hostsim::Depth::kFloat);
  void DestroyInstance(Effect& instance);

  // The source clip gives `picture` (its region of definition the picture's size, in
  // canonical coordinates), at the instance's depth, premultiplied when asked.
  void Connect(Effect& instance, Picture picture, bool premultiplied = false);

  // The actions of one frame in a host's order: clip preferences, region of definition,
  // regions of interest, render; the output image is the host's, of the window.
  Frame Render(Effect& instance, const FrameRequest& request);

  // Transient messages the plug-in posted, oldest first; taken.
  std::vector<Message> TakeMessages();
  // The persistent message the plug-in has up on the instance, if any.
  std::optional<Message> PersistentMessage(Effect& instance);
  // multiThread calls, and the most threads one ran.
  int multi_thread_calls() const { return multi_thread_calls_.load(); }
  int widest_multi_thread() const { return widest_multi_thread_.load(); }
  size_t LiveImages();
  // Actions sent, in order.
  std::vector<std::string> Actions();

  // For the suites' functions: the host behind the plug-in's handle.
  static TestHost& Current();
  OfxStatus Send(const char* action, const void* handle, PropertySet* in_args,
                 PropertySet* out_args);

 private:
  friend struct HostSuiteImpl;
  friend struct ImageSuiteImpl;
  friend struct ParamSuiteImpl;
  friend struct ThreadSuiteImpl;
  friend struct MessageSuiteImpl;

  HostOptions options_;
  PropertySet host_props_;
  OfxHost ofx_host_{};
  std::unique_ptr<PluginBinary> binary_;
  OfxPlugin* plugin_ = nullptr;
  bool loaded_ = false;  // suites may be fetched from the load action on
  std::unique_ptr<Effect> descriptor_;
  std::map<std::string, std::unique_ptr<Effect>> contexts_;
  std::vector<std::unique_ptr<Effect>> instances_;

  std::mutex mutex_;  // messages, actions, images
  std::vector<Message> messages_;
  std::map<const void*, Message> persistent_;
  std::vector<std::string> actions_;
  std::atomic<int> multi_thread_calls_{0};
  std::atomic<int> widest_multi_thread_{0};
};

}  // namespace ofx_test

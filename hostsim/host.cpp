#include "hostsim/host.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "hostsim/host_state.h"
#include "hostsim/smart_frame.h"
#include "hostsim/thread_pool.h"

namespace hostsim {

namespace {

// The API version this host speaks, and its application code.
constexpr A_short kHostSpecVersionMajor = 13;
constexpr A_short kHostSpecVersionMinor = 0;
constexpr A_long kHostApplId = 0x5553494D;  // "USIM"

// An edge moved by an origin, held to 32 bits.
A_long Offset(A_long edge, A_long origin) {
  return static_cast<A_long>(
      std::clamp<int64_t>(static_cast<int64_t>(edge) + origin, INT32_MIN, INT32_MAX));
}

// A size in buffer pixels at `downsample`, at full resolution.
A_long FullResolution(A_long buffer, const PF_RationalScale& downsample) {
  if (downsample.num <= 0 || downsample.den == 0) return buffer;
  const int64_t full = (static_cast<int64_t>(buffer) * downsample.den + downsample.num - 1) /
                       downsample.num;
  return static_cast<A_long>(std::min<int64_t>(full, INT32_MAX));
}

}  // namespace

const char* CommandName(PF_Cmd cmd) {
  switch (cmd) {
    case PF_Cmd_ABOUT:
      return "ABOUT";
    case PF_Cmd_GLOBAL_SETUP:
      return "GLOBAL_SETUP";
    case PF_Cmd_PARAMS_SETUP:
      return "PARAMS_SETUP";
    case PF_Cmd_RENDER:
      return "RENDER";
    case PF_Cmd_SMART_PRE_RENDER:
      return "SMART_PRE_RENDER";
    case PF_Cmd_SMART_RENDER:
      return "SMART_RENDER";
    default:
      return "a command";
  }
}

namespace {

bool Listed(PF_Cmd cmd, std::initializer_list<PF_Cmd> commands) {
  return std::find(commands.begin(), commands.end(), cmd) != commands.end();
}

// The effect produces at most what it was asked for and what it can make: a result
// beyond the request or beyond its own maximum is a broken promise. An empty result
// may sit anywhere, as where a request beyond the input clamps to the input's edge.
void CheckResultRect(HostState& state) {
  const PF_PreRenderOutput& out = state.smart->pre_output;
  const PF_LRect& r = out.result_rect;
  if (r.left >= r.right || r.top >= r.bottom) return;
  const auto within = [&r](const PF_LRect& b) {
    return r.left >= b.left && r.top >= b.top && r.right <= b.right && r.bottom <= b.bottom;
  };
  const auto text = [](const PF_LRect& x) {
    return "(" + std::to_string(x.left) + ", " + std::to_string(x.top) + ", " +
           std::to_string(x.right) + ", " + std::to_string(x.bottom) + ")";
  };
  const PF_LRect& request = state.smart->request.rect;
  if (!within(request)) {
    state.Violation("SMART_PRE_RENDER set result_rect " + text(r) + " beyond the request " +
                    text(request));
  }
  if (!within(out.max_result_rect)) {
    state.Violation("SMART_PRE_RENDER set result_rect " + text(r) + " beyond its max_result_rect " +
                    text(out.max_result_rect));
  }
}

}  // namespace

bool HostState::CallAllowed(const char* call, std::initializer_list<PF_Cmd> allowed) {
  if (command == kNoCommand || Listed(command, allowed)) return true;
  Violation(std::string(call) + " called in " + CommandName(command) +
            ", a command in which the host does not take it");
  return false;
}

bool HostState::CallAllowedExcept(const char* call, std::initializer_list<PF_Cmd> refused) {
  if (!Listed(command, refused)) return true;
  return CallAllowed(call, {});
}

void HostState::ReportWorld(const WorldInfo* info, std::string_view call) {
  if (foreign_world_reported.exchange(true, std::memory_order_relaxed)) return;
  Violation(std::string(call) + " in " + CommandName(command) + " given " +
            (info && info == command_input
                 ? "the input layer to write, which the host lends read only"
                 : "a world the host did not hand the effect in this command"));
}

CurrentHostScope::CurrentHostScope(HostState* state) : previous_(t_current_host) {
  t_current_host = state;
}

CurrentHostScope::~CurrentHostScope() { t_current_host = previous_; }

HostState::HostState()
    : avx2_sampling(SamplingAvx2Available()), smart(std::make_unique<SmartFrameState>()) {
  InstallInteractCallbacks(in_data.inter);
  InstallUtilCallbacks(utils);
  InstallBasicSuite(basic);
  suite_registry[{kPFWorldSuite, kPFWorldSuiteVersion2}] = WorldSuite();
  suite_registry[{kPFHandleSuite, kPFHandleSuiteVersion2}] = HandleSuite();
  suite_registry[{kPFSampling8Suite, kPFSampling8SuiteVersion1}] = Sampling8Suite();
  suite_registry[{kPFSampling16Suite, kPFSampling16SuiteVersion1}] = Sampling16Suite();
  suite_registry[{kPFSamplingFloatSuite, kPFSamplingFloatSuiteVersion1}] = SamplingFloatSuite();
  suite_registry[{kPFIterateFloatSuite, kPFIterateFloatSuiteVersion1}] = IterateFloatSuite();
  suite_registry[{kHostsimRunSuite, kHostsimRunSuiteVersion1}] = RunSuite();
}

HostState::~HostState() { DisposeLiveHandles(*this); }

void HostState::Violation(std::string what) {
  if (settings.print_violations) std::fprintf(stderr, "stand-in host: %s\n", what.c_str());
  std::lock_guard<std::mutex> lock(violation_mutex);
  violations.push_back(std::move(what));
}

void HostState::RunBands(size_t count, const std::function<void(size_t)>& task) {
  workers->Run(count, [&](size_t i) {
    CurrentHostScope scope(this);
    task(i);
  });
}

void HostState::RefreshInData() {
  // The host's own workers are started on first use and again only when the count
  // changes; workers the settings bring are used as they are.
  if (settings.workers) {
    own_pool.reset();
    workers = settings.workers.get();
  } else {
    if (!own_pool || own_pool->thread_count() != ThreadPool::Resolve(settings.threads)) {
      own_pool = std::make_unique<ThreadPool>(settings.threads);
    }
    workers = own_pool.get();
  }
  t_command_host = this;
  if (settings.in_process) g_in_process.store(true);
  in_data.utils = &utils;
  in_data.effect_ref = this;
  in_data.quality = settings.quality;
  in_data.version = {kHostSpecVersionMajor, kHostSpecVersionMinor};
  in_data.serial_num = 0;
  in_data.appl_id = kHostApplId;
  in_data.num_params = static_cast<A_long>(params.size());
  in_data.what_cpu = 0;
  in_data.what_fpu = 0;
  in_data.current_time = settings.current_time;
  in_data.time_step = settings.time_step;
  in_data.total_time = settings.total_time > 0
                           ? settings.total_time
                           : static_cast<A_long>(std::min<uint64_t>(settings.time_scale * 10ull, INT32_MAX));
  in_data.local_time_step = settings.time_step;
  in_data.time_scale = settings.time_scale;
  in_data.field = PF_Field_FRAME;
  in_data.shutter_angle = 0;
  in_data.shutter_phase = 0;
  in_data.downsample_x = settings.downsample_x;
  in_data.downsample_y = settings.downsample_y;
  in_data.pixel_aspect_ratio = settings.pixel_aspect;
  in_data.pica_basicP = faults.null_basic_suite ? nullptr : &basic;
  if (layer) {
    // The layer at full resolution, whatever the downsampling; its extent in layer
    // coordinates.
    in_data.width = settings.layer_width > 0 ? settings.layer_width
                                             : FullResolution(layer->width, settings.downsample_x);
    in_data.height = settings.layer_height > 0
                         ? settings.layer_height
                         : FullResolution(layer->height, settings.downsample_y);
    const PF_Rect& e = layer->extent_hint;
    in_data.extent_hint = {Offset(e.left, layer->origin_x), Offset(e.top, layer->origin_y),
                           Offset(e.right, layer->origin_x), Offset(e.bottom, layer->origin_y)};
  }
}

Host::Host(PF_EffectEntryFunc entry, const HostSettings& settings)
    : entry_(entry), state_(std::make_unique<HostState>()) {
  state_->settings = settings;
  ResetDeclarations();
  state_->RefreshInData();
}

// A broken rule nobody claimed fails the program that let it happen, unless that program
// is another host the stand-in host runs inside.
// Short of memory for the report itself, it still never throws out of a destructor.
Host::~Host() {
  try {
    const std::vector<std::string> broken = EndInstance();
    if (broken.empty()) return;
    for (const std::string& v : broken) {
      std::fprintf(stderr, "stand-in host: unclaimed contract error: %s\n", v.c_str());
    }
  } catch (...) {
    std::fputs("stand-in host: out of memory while ending the effect instance\n", stderr);
  }
  if (!state_->settings.in_process) std::abort();
}

std::vector<std::string> Host::EndInstance() {
  if (!instance_ended_) {
    instance_ended_ = true;
    CurrentHostScope scope(state_.get());
    state_->DisposePreRenderData(0);
    if (const size_t alive = LiveHandles()) {
      state_->Violation("the effect instance went away with " + std::to_string(alive) +
                        " handle(s) it made never disposed of");
    }
  }
  return TakeViolations();
}

std::vector<std::string> Host::TakeViolations() {
  std::lock_guard<std::mutex> lock(state_->violation_mutex);
  return std::exchange(state_->violations, {});
}

HostSettings& Host::settings() { return state_->settings; }
Faults& Host::faults() { return state_->faults; }
Trace& Host::trace() { return state_->trace; }
PF_InData& Host::in_data() { return state_->in_data; }
PF_OutData& Host::out_data() { return state_->out_data; }

PF_Err Host::Send(PF_Cmd cmd, PF_EffectWorld* output, void* extra) {
  if (cmd == PF_Cmd_PARAMS_SETUP) ResetDeclarations();
  state_->RefreshInData();
  CurrentHostScope scope(state_.get());
  // The SmartFX commands carry no parameter array: controls are read by checkout alone.
  const bool smart = cmd == PF_Cmd_SMART_PRE_RENDER || cmd == PF_Cmd_SMART_RENDER;
  std::vector<PF_ParamDef> values(smart ? 0 : state_->params.size());
  std::vector<PF_ParamDef*> pointers;
  const HostSettings& s = state_->settings;
  for (size_t i = 0; i < values.size(); ++i) {
    // A value the host cannot read leaves it nothing to send the command with.
    if (PF_Err err = FillParamValue(*state_, static_cast<PF_ParamIndex>(i), s.current_time,
                                    s.time_scale, values[i])) {
      return err;
    }
    pointers.push_back(&values[i]);
  }
  pointers.push_back(nullptr);
  // The classic render hands out its worlds with the command; SMART_RENDER's come by
  // checkout.
  HostState& st = *state_;
  st.command = cmd;
  st.command_input = cmd == PF_Cmd_RENDER ? InfoOf(st.layer) : nullptr;
  st.command_output = cmd == PF_Cmd_RENDER ? InfoOf(output) : nullptr;
  st.foreign_world_reported.store(false);
  st.sampled_foreign_world.store(false);
  const PF_Err err =
      entry_(cmd, &st.in_data, &st.out_data, smart ? nullptr : pointers.data(), output, extra);
  if (st.sampled_foreign_world.load()) st.ReportWorld(nullptr, "a sampler");
  st.command = kNoCommand;
  st.command_input = st.command_output = nullptr;
  // The count the effect reports is the host's to lay out the controls by: every
  // parameter, the input layer among them.
  if (cmd == PF_Cmd_PARAMS_SETUP && !err &&
      st.out_data.num_params != static_cast<A_long>(st.params.size())) {
    st.Violation("PARAMS_SETUP reports num_params " + std::to_string(st.out_data.num_params) +
                 " for the " + std::to_string(st.params.size()) +
                 " parameters it has, the input layer among them");
  }
  // A checked-out definition is the effect's for the command and no longer.
  if (const size_t open = state_->open_checkouts.size()) {
    state_->open_checkouts.clear();
    state_->Violation(std::string(CommandName(cmd)) + " returned with " + std::to_string(open) +
                      " parameter checkout(s) not checked in");
  }
  return err;
}

PF_Err Host::About(std::string* text) {
  std::memset(&state_->out_data, 0, sizeof state_->out_data);
  const PF_Err err = Send(PF_Cmd_ABOUT);
  if (text) *text = state_->out_data.return_msg;
  return err;
}

PF_Err Host::GlobalSetup() {
  std::memset(&state_->out_data, 0, sizeof state_->out_data);
  const PF_Err err = Send(PF_Cmd_GLOBAL_SETUP);
  if (!err) {
    state_->effect_version = state_->out_data.my_version;
    state_->effect_out_flags = state_->out_data.out_flags;
    state_->effect_out_flags2 = state_->out_data.out_flags2;
    CheckRegistration();
  }
  return err;
}

void Host::SetRegistration(const EffectRegistration& registration) {
  registration_ = registration;
}

const std::vector<std::string>& Host::warnings() const { return warnings_; }

void Host::CheckRegistration() {
  if (!registration_) return;
  auto check = [&](const char* reported, uint32_t value, const char* key, uint32_t expected) {
    if (value == expected) return;
    char line[160];
    std::snprintf(line, sizeof line, "GLOBAL_SETUP reports %s 0x%08X, the resource's %s is 0x%08X",
                  reported, unsigned(value), key, unsigned(expected));
    warnings_.push_back(line);
  };
  check("my_version", uint32_t(state_->effect_version), "eVER", registration_->version);
  check("out_flags", uint32_t(state_->effect_out_flags), "eGLO", registration_->out_flags);
  check("out_flags2", uint32_t(state_->effect_out_flags2), "eGL2", registration_->out_flags2);
}

void Host::ResetDeclarations() {
  state_->params.clear();
  // The input layer is the host's own parameter 0.
  ParamSlot input;
  input.declared.param_type = PF_Param_LAYER;
  state_->params.push_back(input);
}

PF_Err Host::ParamsSetup() {
  state_->out_data.num_params = 0;
  return Send(PF_Cmd_PARAMS_SETUP);
}

PF_Err Host::Setup() {
  if (PF_Err err = GlobalSetup()) return err;
  return ParamsSetup();
}

PF_Err Host::RenderClassic(const World& input, World& output) {
  if (state_->settings.smart_fx && (state_->effect_out_flags2 & PF_OutFlag2_SUPPORTS_SMART_RENDER)) {
    throw std::logic_error(
        "a host with SmartFX renders this effect through SmartFX only: set HostSettings::smart_fx "
        "to false to play a host without it");
  }
  if (input.depth() == Depth::kFloat || (output && output.depth() == Depth::kFloat)) {
    throw std::logic_error("float worlds reach an effect through SmartFX only");
  }
  state_->layer = input.get();
  const PF_Err err = Send(PF_Cmd_RENDER, output.get());
  state_->layer = nullptr;
  output.MarkChanged();
  return err;
}

PF_Err Host::RenderSmart(const World& input, World& output, const PF_LRect* request,
                         SmartFrameReport* report) {
  return SmartFrame(input, &output, request, report);
}

PF_Err Host::PreRender(const World& input, const PF_LRect* request, SmartFrameReport* report) {
  return SmartFrame(input, nullptr, request, report);
}

PF_Err Host::SmartFrame(const World& input, World* output_world, const PF_LRect* request,
                        SmartFrameReport* report) {
  if (!state_->settings.smart_fx) {
    throw std::logic_error("a host without SmartFX sends no SmartFX command");
  }
  if (!(state_->effect_out_flags2 & PF_OutFlag2_SUPPORTS_SMART_RENDER)) {
    throw std::logic_error("the effect did not declare SmartFX at GLOBAL_SETUP");
  }
  SmartFrameReport local;
  SmartFrameReport& rep = report ? *report : local;
  rep = SmartFrameReport{};
  SmartFrameState& smart = *state_->smart;
  state_->layer = input.get();
  PrepareSmartFrame(*state_, *input.get(), request ? *request : LayerRect(*input.get()));

  rep.pre_render_err = Send(PF_Cmd_SMART_PRE_RENDER, nullptr, &smart.pre_extra);
  rep.pre_render_output = smart.pre_output;
  if (!rep.pre_render_err) CheckResultRect(*state_);
  if (const void* data = smart.pre_output.pre_render_data) {
    rep.has_pre_render_data = true;
    std::memcpy(rep.pre_render_rect.data(), data, sizeof rep.pre_render_rect);
  }
  if (!rep.pre_render_err && output_world) {
    World& output = *output_world;
    const PF_LRect& r = smart.pre_output.result_rect;
    // The last frame's output is recycled when it is the size of this one, and the pixels
    // are cleared on the host's threads rather than by the allocator, when a service
    // first touches the output: an iteration over it clears only what it does not write.
    // An output no service touched is cleared when the command returns.
    output.Remake(input.depth(), std::max<A_long>(r.right - r.left, 0),
                  std::max<A_long>(r.bottom - r.top, 0), World::Pixels::kUncleared);
    OweClear(*output.get());
    output.SetOrigin(r.left, r.top);
    smart.output = output.get();
    smart.render_input.pre_render_data = smart.pre_output.pre_render_data;
    rep.render_err = Send(PF_Cmd_SMART_RENDER, nullptr, &smart.render_extra);
    rep.render_sent = true;
    SettleClear(*state_, output.get());
    output.MarkChanged();
  }
  rep.checkout_ids.assign(smart.checkout_ids.begin(), smart.checkout_ids.end());
  {
    CurrentHostScope scope(state_.get());
    FinishSmartFrame(*state_);
  }
  state_->layer = nullptr;
  return rep.pre_render_err ? rep.pre_render_err : rep.render_err;
}

const std::vector<PF_ParamDef>& Host::declarations() const {
  auto& cache = declarations_cache_;
  cache.clear();
  for (size_t i = 1; i < state_->params.size(); ++i) cache.push_back(state_->params[i].declared);
  return cache;
}

A_u_long Host::effect_version() const { return state_->effect_version; }
PF_OutFlags Host::effect_out_flags() const { return state_->effect_out_flags; }
PF_OutFlags2 Host::effect_out_flags2() const { return state_->effect_out_flags2; }

void Host::SetValue(PF_ParamIndex index, const Animated& value) {
  if (index < 0 || static_cast<size_t>(index) >= state_->params.size()) return;
  ParamSlot& slot = state_->params[static_cast<size_t>(index)];
  slot.has_value = true;
  slot.value = value;
}

void Host::SetPoint(PF_ParamIndex index, const Animated& x, const Animated& y) {
  if (index < 0 || static_cast<size_t>(index) >= state_->params.size()) return;
  ParamSlot& slot = state_->params[static_cast<size_t>(index)];
  slot.has_value = true;
  slot.x = x;
  slot.y = y;
}

void Host::ClearValues() {
  for (ParamSlot& slot : state_->params) slot.has_value = false;
}

long long Host::OpenCheckouts() const {
  return static_cast<long long>(state_->open_checkouts.size());
}

long long Host::StrayCheckins() const { return state_->stray_checkins; }

std::map<std::string, long long> Host::HeldSuites() const {
  std::map<std::string, long long> held;
  for (const auto& [key, count] : state_->suites_held) {
    if (count != 0) held[key.first + " " + std::to_string(key.second)] = count;
  }
  return held;
}

long long Host::TotalHeldSuites() const {
  long long total = 0;
  for (const auto& entry : state_->suites_held) total += entry.second;
  return total;
}

long long Host::StrayReleases() const { return state_->stray_releases; }

size_t Host::LiveHandles() const {
  std::lock_guard<std::mutex> lock(state_->handle_mutex);
  return state_->live_handles.size();
}

void Host::RequestAbort(bool abort) { state_->abort_requested.store(abort); }

}  // namespace hostsim

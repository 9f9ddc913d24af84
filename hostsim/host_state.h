// The stand-in host's state, shared by the files that implement its services. Not for
// effects or tools: they use Host.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/effect_records.h"
#include "host/run_suite.h"
#include "host/smart_render.h"
#include "host/suites.h"
#include "hostsim/animated.h"
#include "hostsim/faults.h"
#include "hostsim/host_settings.h"
#include "hostsim/sample_record.h"
#include "hostsim/trace.h"
#include "hostsim/world.h"

namespace hostsim {

class ThreadPool;
class Workers;

// A declared parameter and the value the host holds for it.
struct ParamSlot {
  PF_ParamDef declared{};
  bool has_value = false;  // otherwise the declared default
  Animated value;          // fixed slider (control units) or checkbox (0 / 1)
  Animated x, y;           // point, full-resolution layer pixels
  size_t hint = 0;         // value's key segment at the last reading, see Animated::At
};

struct SmartFrameState;  // the SmartFX protocol's per-frame state

// HostState::command between commands.
inline constexpr PF_Cmd kNoCommand = -1;
// The command's name as reports give it ("SMART_RENDER").
const char* CommandName(PF_Cmd cmd);

// A handle's memory; the handle itself points at `memory`.
struct HandleBlock {
  void* memory = nullptr;
  std::vector<unsigned char> bytes;
  long long locks = 0;  // locks not yet matched by an unlock
};

struct HostState {
  HostState();
  ~HostState();

  HostSettings settings;
  Faults faults;
  Trace trace;

  PF_InData in_data{};
  PF_OutData out_data{};
  PF_UtilCallbacks utils{};
  SPBasicSuite basic{};

  // Declarations from PARAMS_SETUP, in order; index 0 is the input layer.
  std::vector<ParamSlot> params;
  // The effect's answers to GLOBAL_SETUP.
  A_u_long effect_version = 0;
  PF_OutFlags effect_out_flags = 0;
  PF_OutFlags2 effect_out_flags2 = 0;

  // The input layer of the frame being rendered (checkout of parameter 0).
  const PF_EffectWorld* layer = nullptr;

  // Parameter checkouts not yet checked in, by definition address, repeats kept. Few
  // are open at once, and a vector keeps its memory from one checkout to the next. The
  // host takes checkouts on the command's thread only (see t_command_host), so these
  // need no lock.
  std::vector<const PF_ParamDef*> open_checkouts;
  long long stray_checkins = 0;

  // Suites: what the registry offers and how many of each are held.
  std::map<std::pair<std::string, int32_t>, const void*> suite_registry;
  std::map<std::pair<std::string, int32_t>, long long> suites_held;
  long long stray_releases = 0;

  // Handles made by the handle suite and not yet disposed of, by handle.
  std::mutex handle_mutex;
  std::map<PF_Handle, std::unique_ptr<HandleBlock>> live_handles;

  // The samplers' AVX2 code, where the processor has it; tests turn it off to hold the
  // other code to the same bits.
  bool avx2_sampling;

  // Sampling calls noted for tests, when `record_samples` is set.
  std::atomic<bool> record_samples{false};
  std::mutex sample_mutex;
  std::vector<SampleRecord> sample_records;

  // The threads that run the host's bands: the settings' workers, or the host's own pool.
  std::unique_ptr<ThreadPool> own_pool;
  Workers* workers = nullptr;
  // Runs task(i) for every i in [0, count) on the workers, each task seeing this host as
  // its current host.
  void RunBands(size_t count, const std::function<void(size_t)>& task);
  std::atomic<bool> abort_requested{false};

  std::unique_ptr<SmartFrameState> smart;
  // Pre-render data the host owns and has not yet disposed of, oldest first.
  struct PreRenderData {
    void* data;
    PF_DeletePreRenderDataFunc deleter;
  };
  std::deque<PreRenderData> pre_render_data;
  // Disposes of the data of all but the newest `keep` frames through their deleters.
  void DisposePreRenderData(size_t keep);

  // Rules of the host's API the effect broke, one line each, in order.
  std::mutex violation_mutex;
  std::vector<std::string> violations;
  // Notes a broken rule (and prints it, unless the settings say not to). Any thread.
  void Violation(std::string what);

  // The command being sent, kNoCommand between commands (where a test calls the
  // services itself, as an effect would inside one). Written on the command's thread
  // before and after the effect runs.
  PF_Cmd command = kNoCommand;
  // Whether `call` may be made now: in one of `allowed`, or between commands. Reports it
  // when not.
  bool CallAllowed(const char* call, std::initializer_list<PF_Cmd> allowed);
  // The same for a call the host takes in every command but `refused`.
  bool CallAllowedExcept(const char* call, std::initializer_list<PF_Cmd> refused);
  // The worlds the host has handed the effect in the command being sent: the input
  // layer (read only) and the output. Set on the command's thread before the effect
  // reaches them, so the threads of an iteration only read them.
  const WorldInfo* command_input = nullptr;
  const WorldInfo* command_output = nullptr;
  // A world the effect used that the host did not hand it is reported once a command:
  // a sampler meets it once a pixel.
  std::atomic<bool> foreign_world_reported{false};
  // A sampler was given such a world; reported when the command returns.
  std::atomic<bool> sampled_foreign_world{false};
  // Whether a service named `call` may read (or, with `write`, write) `world` now:
  // between commands any world the host made; in a command only those it handed out,
  // and only the output is written. Reports it when not. Any thread.
  bool WorldAllowed(const PF_EffectWorld* world, bool write, std::string_view call) {
    if (write ? WorldWritable(world) : WorldLent(world)) return true;
    ReportWorld(InfoOf(world), call);
    return false;
  }
  // The same without the report: the samplers check every block's world with it, inline,
  // and leave the report to the end of the command.
  bool WorldLent(const PF_EffectWorld* world) const {
    const WorldInfo* info = InfoOf(world);
    return command == kNoCommand || (info && (info == command_output || info == command_input));
  }
  bool WorldWritable(const PF_EffectWorld* world) const {
    const WorldInfo* info = InfoOf(world);
    return command == kNoCommand || (info && info == command_output);
  }
  void ReportWorld(const WorldInfo* info, std::string_view call);

  void RefreshInData();
};

// The state behind an effect_ref the host handed out.
inline HostState* StateOf(PF_ProgPtr effect_ref) { return static_cast<HostState*>(effect_ref); }

// The host whose command runs on this thread: the basic suite and the ANSI callbacks
// carry no reference, so they find their host here. Pool workers set it while they run.
// Inline, as the square root reads it once per pixel.
inline thread_local HostState* t_current_host = nullptr;
inline HostState* CurrentHost() { return t_current_host; }
class CurrentHostScope {
 public:
  explicit CurrentHostScope(HostState* state);
  ~CurrentHostScope();
  CurrentHostScope(const CurrentHostScope&) = delete;
  CurrentHostScope& operator=(const CurrentHostScope&) = delete;

 private:
  HostState* previous_;
};

// Set once any host of this process has run inside another program's process
// (HostSettings::in_process): from then on nothing in the stand-in host aborts.
inline std::atomic<bool> g_in_process{false};

// The host whose records were last prepared on this thread for a command (by
// RefreshInData): calls that belong to the command's thread check it.
inline thread_local const HostState* t_command_host = nullptr;

// The depth of a world the host made; false for one it does not know. Inline, as every
// sampling call checks its block's world.
inline bool WorldDepth(const PF_EffectWorld* world, Depth& depth) {
  const WorldInfo* info = InfoOf(world);
  if (!info || !world->data) return false;
  depth = info->depth;
  return true;
}

// Services, one file each.
void InstallInteractCallbacks(PF_InteractCallbacks& inter);
void InstallAnsiCallbacks(PF_ANSICallbacks& ansi);
void InstallUtilCallbacks(PF_UtilCallbacks& utils);
void InstallBasicSuite(SPBasicSuite& basic);
PF_Err HostCopy(PF_ProgPtr effect_ref, PF_EffectWorld* src, PF_EffectWorld* dst,
                const PF_Rect* src_r, const PF_Rect* dst_r);
PF_Err HostFill(PF_ProgPtr effect_ref, const PF_Pixel8* color, const PF_Rect* dst_rect,
                PF_EffectWorld* world);
PF_Err HostIterate8(PF_InData* in_data, A_long progress_base, A_long progress_final,
                    PF_EffectWorld* src, const PF_Rect* area, void* refcon,
                    PF_IteratePixel8Func pix_fn, PF_EffectWorld* dst);
PF_Err HostIterate16(PF_InData* in_data, A_long progress_base, A_long progress_final,
                     PF_EffectWorld* src, const PF_Rect* area, void* refcon,
                     PF_IteratePixel16Func pix_fn, PF_EffectWorld* dst);
const PF_iterateFloatSuite1* IterateFloatSuite();
PF_Err HostIterateRows8(PF_InData* in_data, const PF_Rect* area, void* refcon,
                        HostsimRow8Func row_fn, PF_EffectWorld* dst);
PF_Err HostIterateRows16(PF_InData* in_data, const PF_Rect* area, void* refcon,
                         HostsimRow16Func row_fn, PF_EffectWorld* dst);
PF_Err HostIterateRowsFloat(PF_InData* in_data, const PF_Rect* area, void* refcon,
                            HostsimRowFloatFunc row_fn, PF_EffectWorld* dst);
// Sets every byte of a world the host made to zero, in bands on the host's threads.
void ClearWorld(HostState& state, const PF_EffectWorld& world);
// Defers that clear: the world owes it until SettleClear, which the host's services call
// before they touch the world. An iteration that writes the world clears only what it
// does not write, so a frame's output that the effect's iteration covers is never
// cleared at all.
void OweClear(const PF_EffectWorld& world);
void SettleClear(HostState& state, const PF_EffectWorld* world);
const PF_WorldSuite2* WorldSuite();
const PF_HandleSuite1* HandleSuite();
const PF_Sampling8Suite1* Sampling8Suite();
const PF_Sampling16Suite1* Sampling16Suite();
const PF_SamplingFloatSuite1* SamplingFloatSuite();
// The run suite (host/run_suite.h), offered when HostSettings::inline_suite is set.
const HostsimRunSuite1* RunSuite();
// Whether the processor runs the samplers' AVX2 code.
bool SamplingAvx2Available();

// Frees the memory of every handle still alive, as a host does when it goes away.
void DisposeLiveHandles(HostState& state);

// SmartFX: sets up the two commands' records for one frame of `layer`, and cleans up
// after it (takes the pre-render data, to dispose of it through its deleter).
void PrepareSmartFrame(HostState& state, const PF_EffectWorld& layer, const PF_LRect& request);
void FinishSmartFrame(HostState& state);

}  // namespace hostsim

namespace hostsim {

// The value of parameter `index` at `time` units of which `time_scale` make a second,
// written into `def` over its declaration. PF_Err_INVALID_INDEX for an index the effect
// did not declare; PF_Err_INTERNAL_STRUCT_DAMAGED when a sourced value cannot be read.
PF_Err FillParamValue(HostState& state, PF_ParamIndex index, A_long time, A_u_long time_scale,
                      PF_ParamDef& def);

}  // namespace hostsim

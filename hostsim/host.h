// The stand-in host: plays the host's side of the effect API for one effect instance,
// as a real host would, for tests, benchmarks and the command-line renderer.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/effect_records.h"
#include "hostsim/animated.h"
#include "hostsim/faults.h"
#include "hostsim/host_settings.h"
#include "hostsim/pipl.h"
#include "hostsim/smart_frame.h"
#include "hostsim/trace.h"
#include "hostsim/world.h"

namespace hostsim {

struct HostState;

class Host {
 public:
  explicit Host(PF_EffectEntryFunc entry, const HostSettings& settings = {});
  // Aborts, printing them, when broken rules of the API are left unclaimed.
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  HostSettings& settings();
  Faults& faults();
  Trace& trace();
  PF_InData& in_data();
  PF_OutData& out_data();

  // Sends one command with the host's records as they stand (in_data refreshed from the
  // settings first; out_data as the last command left it).
  PF_Err Send(PF_Cmd cmd, PF_EffectWorld* output = nullptr, void* extra = nullptr);

  // ABOUT with an empty message buffer; the effect's text, in its own code page.
  PF_Err About(std::string* text = nullptr);
  // GLOBAL_SETUP with cleared out_data; the host keeps the version and flags.
  PF_Err GlobalSetup();
  // PARAMS_SETUP; the host records each declaration in order, after its own input
  // layer (parameter 0). Control values set before are forgotten.
  PF_Err ParamsSetup();
  // Both, as a host does when it first applies the effect.
  PF_Err Setup();

  // One classic frame (PF_Cmd_RENDER) of `input` into `output`, at the settings' time.
  // Only a host without SmartFX (HostSettings::smart_fx false) sends it to an effect
  // that declares SmartFX, and only with 8- or 16-bit worlds: anything else is a misuse
  // of the host and throws std::logic_error.
  PF_Err RenderClassic(const World& input, World& output);

  // One SmartFX frame: PF_Cmd_SMART_PRE_RENDER asking for `request` (the layer's whole
  // rectangle when null), then PF_Cmd_SMART_RENDER into `output`, made anew, cleared and
  // sized to the effect's result_rect, its origin at the rectangle's top-left; a world
  // of that size and depth keeps its memory, as a host recycles its frame buffers. The
  // clear waits for the first host service that touches the output, and leaves out what
  // an iteration over it writes; an output no service touched is cleared when the render
  // command returns, so an effect that writes the output's memory itself clears it (fill)
  // or iterates over it first. The input's origin places it in layer coordinates.
  // Returns the first failure. The pre-render data goes to the host, which disposes of it
  // through the effect's deleter (HostSettings::pre_render_data_frames_kept frames
  // later). A host without SmartFX, or an effect that did not declare it, is a misuse of
  // the host: std::logic_error.
  PF_Err RenderSmart(const World& input, World& output, const PF_LRect* request = nullptr,
                     SmartFrameReport* report = nullptr);
  // PF_Cmd_SMART_PRE_RENDER alone, as a host that only asks for the result rectangle.
  PF_Err PreRender(const World& input, const PF_LRect* request = nullptr,
                   SmartFrameReport* report = nullptr);

  // The effect instance goes away, as when its layer is deleted: the host disposes of
  // the pre-render data it still holds and reports each handle the effect left alive
  // as a leak. Returns, and forgets, the broken rules so far (see TakeViolations). The
  // destructor does this too, and fails the program on what is left unclaimed.
  std::vector<std::string> EndInstance();

  // What the effect declared and reported.
  const std::vector<PF_ParamDef>& declarations() const;
  A_u_long effect_version() const;
  PF_OutFlags effect_out_flags() const;
  PF_OutFlags2 effect_out_flags2() const;

  // The effect's registration resource as the host read it on loading the module (see
  // EffectModule::LoadRegistered). GLOBAL_SETUP is then checked against it: a version
  // or flags that differ from the resource's eVER, eGLO or eGL2 are a warning.
  void SetRegistration(const EffectRegistration& registration);
  // The host's warnings so far, one line each.
  const std::vector<std::string>& warnings() const;

  // The rules of the host's API the effect broke since the last call, one line each
  // (a call of a function the host does not implement, among others), and forgets
  // them. Left unclaimed, they fail the program when the host goes away.
  std::vector<std::string> TakeViolations();

  // Control values, by parameter index: fixed sliders in their units, points in
  // full-resolution layer pixels, checkboxes 0 or 1. Unset controls hold the default.
  void SetValue(PF_ParamIndex index, const Animated& value);
  void SetPoint(PF_ParamIndex index, const Animated& x, const Animated& y);
  void ClearValues();

  // Bookkeeping that tests assert on.
  long long OpenCheckouts() const;
  long long StrayCheckins() const;
  // Suites acquired and not released, by name.
  std::map<std::string, long long> HeldSuites() const;
  long long TotalHeldSuites() const;
  long long StrayReleases() const;
  size_t LiveHandles() const;

  // Stops a running iteration at its next band with PF_Interrupt_CANCEL.
  void RequestAbort(bool abort);

  HostState& state() { return *state_; }

 private:
  // PARAMS_SETUP starts a fresh list of declarations.
  void ResetDeclarations();
  // Warns where GLOBAL_SETUP's answers differ from the registration resource.
  void CheckRegistration();
  // A SmartFX frame; the render is left out without an output world.
  PF_Err SmartFrame(const World& input, World* output, const PF_LRect* request,
                    SmartFrameReport* report);

  PF_EffectEntryFunc entry_;
  std::unique_ptr<HostState> state_;
  mutable std::vector<PF_ParamDef> declarations_cache_;  // what declarations() returns
  std::optional<EffectRegistration> registration_;
  std::vector<std::string> warnings_;
  bool instance_ended_ = false;
};

}  // namespace hostsim

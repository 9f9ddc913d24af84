// What a test or a tool tells the stand-in host about the frame it renders.
#pragma once

#include <memory>

#include "host/effect_types.h"
#include "hostsim/workers.h"

namespace hostsim {

struct HostSettings {
  // The layer's size at full resolution; point defaults are percent of it. 0 takes the
  // input world's size at the current downsampling.
  A_long layer_width = 0;
  A_long layer_height = 0;
  PF_RationalScale downsample_x = {1, 1};
  PF_RationalScale downsample_y = {1, 1};
  PF_RationalScale pixel_aspect = {1, 1};
  A_long current_time = 0;
  A_long time_step = 1;
  A_u_long time_scale = 30;  // units per second
  PF_Quality quality = PF_Quality_HI;
  // Worker threads for pixel iteration; 0 uses every core, 1 the calling thread only.
  unsigned threads = 0;
  // Workers to run the host's bands on instead of a pool of its own (`threads` is then
  // not looked at): a pool that several hosts in one process share, or the threads of
  // the program the host runs inside.
  std::shared_ptr<Workers> workers;
  // A host with SmartFX sends an effect that declares it SMART_PRE_RENDER and
  // SMART_RENDER, never RENDER. false plays a host without SmartFX: the classic render,
  // with 8- and 16-bit worlds only (float worlds come only through SmartFX).
  bool smart_fx = true;
  // Frames a pre-render's data outlives its own before the host disposes of it, as a
  // host that renders ahead does; 0 disposes of it right after the frame.
  unsigned pre_render_data_frames_kept = 0;
  // The composition's duration in time units, as in_data->total_time; 0 is ten seconds.
  A_long total_time = 0;
  // A broken rule of the API is printed to stderr the moment it happens; a tool that
  // reports them itself turns this off.
  bool print_violations = true;
  // The host runs inside another program's process (a plug-in for another host): it
  // never ends that program. Broken rules left unclaimed when it goes away are printed,
  // not fatal, and the caller fails the frame that broke them (see TakeViolations).
  bool in_process = false;
  // The host offers its run suite (host/run_suite.h), which only the stand-in host has:
  // an effect that asks for it hands the host whole rows and runs of samples rather than
  // a call a pixel, and renders the same pixels faster. Off, the host offers what a real
  // host does, and an effect calls its iteration and samplers a pixel at a time.
  bool inline_suite = false;
};

}  // namespace hostsim

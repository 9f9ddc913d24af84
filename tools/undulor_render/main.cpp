// undulor-render: renders an image, a sequence or a video through the effect module on
// the stand-in host, as a host would, into a file, a numbered sequence or a video.
#include <cstdio>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "tools/undulor_render/common/av_handles.h"
#include "tools/undulor_render/common/tool_error.h"
#include "tools/undulor_render/footage/footage.h"
#include "tools/undulor_render/footage/image_io.h"
#include "tools/undulor_render/footage/test_card.h"
#include "tools/undulor_render/plan/command_line.h"
#include "tools/undulor_render/plan/controls.h"
#include "tools/undulor_render/plan/output_checks.h"
#include "tools/undulor_render/plan/pulse_audio.h"
#include "tools/undulor_render/plan/render_plan.h"
#include "tools/undulor_render/plan/version.h"
#include "tools/undulor_render/run/frame_loop.h"
#include "tools/undulor_render/run/stop_signals.h"
#include "tools/undulor_render/session/effect_session.h"

namespace undulor_render {
namespace {

std::unique_ptr<Footage> OpenLayer(const Options& o) {
  // A video's frames are at the rate of the render: each shows the picture of its time.
  if (!o.demo) return OpenFootage(o.input, o.fps);
  InputImage card;
  card.rgba = MakeTestCard(o.demo_width, o.demo_height);
  ImageMetadata metadata;
  metadata.colour_space = "sRGB";  // drawn in display values, as 8-bit images hold them
  return StillFootage(std::move(card), metadata);
}

int Run(const std::vector<std::string>& args) {
  ConfigureImageLibrary();
  ConfigureMediaLibraries();
  const Options o = ParseCommandLine(args);
  if (o.help) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  if (o.version) {
    std::fputs(VersionText().c_str(), stdout);
    return 0;
  }
  EffectSession session(o.plugin.empty() ? DefaultModulePath() : o.plugin);
  for (const std::string& w : session.warnings()) {
    std::fprintf(stderr, "undulor-render: warning: %s\n", w.c_str());
  }
  if (o.about) {
    std::printf("%s\n", session.AboutText().c_str());
    return 0;
  }
  if (o.list_params) {
    std::fputs(ListControls(session).c_str(), stdout);
    return 0;
  }

  ApplyControls(o, session);
  const std::unique_ptr<Footage> input = OpenLayer(o);
  for (const std::string& w : input->info().warnings) {
    std::fprintf(stderr, "undulor-render: warning: %s\n", w.c_str());
  }
  const RenderPlan plan = ResolvePlan(o, session, input->info());
  const FrameOutputs outputs = CheckOutputNames(o, plan, *input);
  TraceNote note;
  if (const std::optional<PulseAudio> pulse = ApplyPulseAudio(o, plan, input->info(), session)) {
    note.json = TraceLine(*pulse);
  }
  const Summary summary = RenderFrames(session, plan, *input, outputs, note);
  session.Finish();
  WaitIfStopping();
  if (!o.quiet) std::fputs(FormatSummary(summary).c_str(), stdout);
  return 0;
}

}  // namespace
}  // namespace undulor_render

int main(int argc, char** argv) {
  using namespace undulor_render;
  InstallStopSignals();
  // A stop being handled ends the process itself, with its own line: no failure it
  // brought about is told, and the process does not end under it.
  try {
    const int status = Run(std::vector<std::string>(argv + 1, argv + argc));
    WaitIfStopping();
    return status;
  } catch (const ToolError& e) {
    WaitIfStopping();
    std::fprintf(stderr, "undulor-render: %s\n", e.what());
    return e.status();
  } catch (const std::bad_alloc&) {
    WaitIfStopping();
    std::fprintf(stderr, "undulor-render: out of memory\n");
  } catch (const std::exception& e) {
    WaitIfStopping();
    std::fprintf(stderr, "undulor-render: %s\n", e.what());
  }
  return kExitFailure;
}

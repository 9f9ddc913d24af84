#include "tools/undulor_render/frame_loop.h"

#include <cstring>
#include <memory>

#include "tools/undulor_render/contact_sheet.h"
#include "tools/undulor_render/image_io.h"
#include "tools/undulor_render/image_writer.h"
#include "tools/undulor_render/stop_signals.h"
#include "tools/undulor_render/text_encoding.h"
#include "tools/undulor_render/tool_error.h"
#include "tools/undulor_render/trace_writer.h"
#include "tools/undulor_render/world_image.h"

namespace undulor_render {

namespace {

int Downsampled(int full, const PF_RationalScale& factor) {
  return static_cast<int>((static_cast<int64_t>(full) * factor.num + factor.den - 1) / factor.den);
}

// One frame by the plan's protocol. A SmartFX output is the world the host sized to the
// effect's result rectangle; a classic output is the layer's size.
PF_Err SendFrame(hostsim::Host& host, RenderPath path, const hostsim::World& input,
                 hostsim::World& output) {
  if (path == RenderPath::kSmart) return host.RenderSmart(input, output);
  output = hostsim::World(input.depth(), input.width(), input.height());
  return host.RenderClassic(input, output);
}

// The output as a layer-sized image: the world placed at its origin, transparent where
// the effect produced nothing.
OIIO::ImageBuf LayerImage(const hostsim::World& output, int width, int height) {
  OIIO::ImageBuf layer(OIIO::ImageSpec(width, height, 4, OIIO::TypeDesc::FLOAT));
  float* dst = static_cast<float*>(layer.localpixels());
  for (int y = 0; y < height; ++y) LayerRowFromWorld(output, y, width, dst + size_t(y) * width * 4);
  return layer;
}

// The input world at the plan's depth and downsampling. The image it is made from is let
// go here: the host's world is the only copy of the layer kept while frames render.
hostsim::World MakeInputWorld(OIIO::ImageBuf layer, int width, int height, const RenderPlan& plan) {
  if (width != layer.spec().width || height != layer.spec().height) {
    layer = ResizeImage(layer, width, height);
  }
  hostsim::World input = WorldFromImage(layer, plan.depth);
  input->pix_aspect_ratio = plan.settings.pixel_aspect;
  return input;
}

// What the effect asked the host to show after a command, in UTF-8; empty if nothing.
std::string TakeEffectMessage(hostsim::Host& host) {
  PF_OutData& out = host.out_data();
  std::string message;
  if (out.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE) {
    message = GbkToUtf8(out.return_msg);
    for (char& c : message) {
      if (c == '\r' || c == '\n') c = ' ';
    }
  }
  out.out_flags &= ~PF_OutFlag_DISPLAY_ERROR_MESSAGE;
  out.return_msg[0] = '\0';
  return message;
}

}  // namespace

Summary RenderFrames(EffectSession& session, const RenderPlan& plan, OIIO::ImageBuf&& layer,
                     const FrameOutputs& outputs) {
  hostsim::Host& host = session.host();
  host.settings() = plan.settings;
  host.settings().print_violations = false;  // reported below, one line each
  host.settings().layer_width = layer.spec().width;
  host.settings().layer_height = layer.spec().height;

  const int width = Downsampled(layer.spec().width, plan.settings.downsample_x);
  const int height = Downsampled(layer.spec().height, plan.settings.downsample_y);
  const FrameShape shape{width, height, plan.bits};

  // Every output before the first frame.
  std::unique_ptr<ContactSheet> sheet;
  FrameShape sheet_shape;
  if (!outputs.contact_sheet.empty()) {
    sheet = std::make_unique<ContactSheet>(plan.frame_count(), width, height);
    sheet_shape = {sheet->width(), sheet->height(), plan.bits};
  }
  const OIIO::TypeDesc stored = CheckOutputsHold(outputs, shape, sheet_shape);
  std::unique_ptr<TraceWriter> trace;
  if (!outputs.trace.empty()) {
    trace = std::make_unique<TraceWriter>(outputs.trace);
  } else {
    host.trace().enabled = false;
    host.trace().Clear();
  }

  const hostsim::World input = MakeInputWorld(std::move(layer), width, height, plan);

  Summary summary;
  summary.width = width;
  summary.height = height;
  summary.bits = plan.bits;
  summary.path = PathName(plan.path);
  summary.quality = plan.settings.quality == PF_Quality_HI ? "best" : "draft";
  summary.output = outputs.frames.text();
  summary.stored_as = stored == NaturalType(plan.bits) ? "" : stored.c_str();
  summary.without_alpha = OutputFormatFor(outputs.frames.PathOf(plan.first_frame)).alpha ==
                          AlphaStore::kNone;

  // Frames one at a time: the effect does not declare thread-safe rendering, and its
  // pixels already run on every thread the host has.
  Progress progress(plan.frame_count(), !outputs.quiet);
  hostsim::World output;  // kept across frames, so the host can reuse its memory
  for (long long f = plan.first_frame; f <= plan.last_frame; ++f) {
    NoteFrameStarted(f);
    host.settings().current_time = plan.TimeOf(f);
    const PF_Err err = SendFrame(host, plan.path, input, output);
    const std::string message = TakeEffectMessage(host);
    if (trace) trace->Drain(host.trace());
    session.CheckContract("frame " + std::to_string(f));
    if (err) {
      progress.Finish();
      if (trace) trace->Commit();  // the record of the failing frame is what one wants
      throw Failure("frame " + std::to_string(f) + ": the effect failed with error " +
                    std::to_string(err) + (message.empty() ? "" : ": " + message));
    }
    if (!message.empty()) {
      progress.Finish();
      throw Failure("frame " + std::to_string(f) + ": the effect reports: " + message);
    }
    // Written a row at a time from the host's world: no whole copy of the frame is made.
    WriteRows(
        outputs.frames.PathOf(f), shape,
        [&](int y, float* row) { LayerRowFromWorld(output, y, width, row); },
        [f] { NoteFrameWritten(f); });
    if (sheet) sheet->Add(LayerImage(output, width, height));
    progress.FrameDone();
  }
  progress.Finish();
  summary.frames = progress.done();
  summary.seconds = progress.seconds();

  if (sheet) {
    WriteImage(outputs.contact_sheet, sheet->Compose(), plan.bits);
    summary.contact_sheet = outputs.contact_sheet;
  }
  if (trace) {
    trace->Commit();
    summary.trace = outputs.trace;
  }
  return summary;
}

}  // namespace undulor_render

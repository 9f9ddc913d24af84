#include "tools/undulor_render/run/frame_loop.h"

#include <OpenImageIO/imageio.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "hostsim/gbk_text.h"
#include "tools/undulor_render/common/image_formats.h"
#include "tools/undulor_render/common/stopwatch.h"
#include "tools/undulor_render/common/tool_error.h"
#include "tools/undulor_render/footage/timecode.h"
#include "tools/undulor_render/output/contact_sheet.h"
#include "tools/undulor_render/output/image_writer.h"
#include "tools/undulor_render/run/existing_frames.h"
#include "tools/undulor_render/run/frame_output.h"
#include "tools/undulor_render/run/layer_source.h"
#include "tools/undulor_render/run/stop_signals.h"
#include "tools/undulor_render/run/trace_writer.h"

namespace undulor_render {

namespace {


// One frame by the plan's protocol. A SmartFX output is the world the host sized to the
// effect's result rectangle; a classic output is the layer's size.
PF_Err SendFrame(hostsim::Host& host, RenderPath path, const hostsim::World& input,
                 hostsim::World& output) {
  if (path == RenderPath::kSmart) return host.RenderSmart(input, output);
  output.Remake(input.depth(), input.width(), input.height());
  return host.RenderClassic(input, output);
}

// What the effect asked the host to show after a command, in UTF-8; empty if nothing.
std::string TakeEffectMessage(hostsim::Host& host) {
  PF_OutData& out = host.out_data();
  std::string message;
  if (out.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE) {
    message = hostsim::GbkToUtf8(out.return_msg);
    for (char& c : message) {
      if (c == '\r' || c == '\n') c = ' ';
    }
  }
  out.out_flags &= ~PF_OutFlag_DISPLAY_ERROR_MESSAGE;
  out.return_msg[0] = '\0';
  return message;
}

// The frames' files say what the layer's said of its pixels; a downsampled frame's
// pixels cover more of it.
ImageSettings FrameImageSettings(const FrameOutputs& outputs, const RenderPlan& plan,
                                 const FootageInfo& info) {
  ImageSettings s = outputs.image_settings;
  s.metadata = info.metadata;
  // Tagged as what they hold; the layer's profile describes the layer's colour only.
  s.metadata.colour_space = outputs.colour.output.name;
  if (outputs.colour.output.name != outputs.colour.input.name) s.metadata.icc_profile.clear();
  s.metadata.x_resolution /= float(plan.settings.downsample_x.den);
  s.pixel_aspect = plan.FramePixelAspect();
  if (plan.frames.count() > 1) s.frame_rate = plan.fps;
  return s;
}

VideoSettings FrameVideoSettings(const FrameOutputs& outputs, const RenderPlan& plan,
                                 const FootageInfo& info) {
  VideoSettings v;
  v.width = plan.width;
  v.height = plan.height;
  v.frame_rate = plan.fps;
  v.pixel_aspect = plan.FramePixelAspect();
  v.codec = outputs.codec;
  v.bits = plan.bits;
  v.alpha = plan.alpha;  // where the codec keeps it
  v.colour = outputs.colour.output.video;
  v.audio_from = outputs.sound_from;
  v.audio_start = outputs.sound_start;
  // Fields and timecode hold while each frame is the footage's picture of its time at
  // the footage's own rate and height.
  const bool retimed = !info.frame_rate || info.frame_rate->num * uint64_t(plan.fps.den) !=
                                               uint64_t(plan.fps.num) * info.frame_rate->den;
  if (!retimed && plan.settings.downsample_y.den == 1) v.field_order = info.field_order;
  if (!info.timecode.empty() && plan.frames.consecutive()) {
    const hostsim::Ratio rate = info.frame_rate.value_or(plan.fps);
    v.timecode = TimecodeAfter(info.timecode, rate, plan.frames.front() - plan.start, plan.fps);
  }
  return v;
}

}  // namespace

Summary RenderFrames(EffectSession& session, const RenderPlan& plan, Footage& footage,
                     const FrameOutputs& outputs, const TraceNote& note) {
  const Clock::time_point started = Clock::now();
  hostsim::Host& host = session.host();
  host.settings() = plan.settings;

  const FootageInfo& info = footage.info();
  const bool quiet = outputs.quiet;
  Summary summary;
  summary.width = plan.width;
  summary.height = plan.height;
  summary.bits = plan.bits;
  summary.path = PathName(plan.path);
  summary.quality = plan.settings.quality == PF_Quality_HI ? "best" : "draft";
  summary.output = outputs.frames.text();

  // Frames whose files are there whole from an earlier run are not rendered again.
  if (outputs.video && outputs.skip_existing &&
      WholeVideo(outputs.PathOf(plan.frames.front()), plan.frames.count(), plan.width,
                 plan.height)) {
    summary.notes = "there already, not written again: --skip-existing";
    return summary;
  }
  const std::vector<long long>& frames = plan.frames.frames();
  std::vector<bool> skip(frames.size(), false);
  if (outputs.skip_existing && !outputs.video) {
    std::vector<std::string> paths;
    for (long long f : frames) paths.push_back(outputs.PathOf(f));
    skip = WholeFrameFiles(paths, plan.width, plan.height);
  }
  std::vector<long long> to_render;
  for (size_t i = 0; i < frames.size(); ++i) {
    if (skip[i]) {
      ++summary.skipped;
    } else {
      to_render.push_back(frames[i]);
    }
  }
  // A missing file of a sequence is found before the first frame.
  for (long long f : to_render) footage.CheckFrames(plan.FootageFrameOf(f), plan.FootageFrameOf(f));

  // Every output before the first frame.
  const FrameShape shape{plan.width, plan.height, plan.bits, plan.alpha};
  const ImageSettings images = FrameImageSettings(outputs, plan, info);
  std::unique_ptr<ContactSheet> sheet;
  FrameShape sheet_shape;
  if (!outputs.contact_sheet.empty()) {
    sheet = std::make_unique<ContactSheet>(plan.frames.count(), plan.width, plan.height);
    sheet_shape = {sheet->width(), sheet->height(), plan.bits};
  }
  const OIIO::TypeDesc stored = CheckOutputsHold(outputs, images, shape, sheet_shape);
  std::unique_ptr<TraceWriter> trace;
  if (!outputs.trace.empty()) {
    trace = std::make_unique<TraceWriter>(outputs.trace);
    if (!note.json.empty()) trace->Note(note.json);
  } else {
    host.trace().enabled = false;
    host.trace().Clear();
  }
  std::unique_ptr<VideoSettings> video;
  if (outputs.video)
    video = std::make_unique<VideoSettings>(FrameVideoSettings(outputs, plan, info));
  FrameOutput output(outputs, shape, images, video.get(), sheet.get());
  LayerSource layer(footage, plan, to_render);

  Progress progress(static_cast<long long>(to_render.size()), !quiet);
  for (size_t i = 0; i < frames.size(); ++i) {
    const long long f = frames[i];
    if (skip[i]) {
      output.AddExisting(f, i);
      continue;
    }
    NoteFrameStarted(f);
    const hostsim::World& input = layer.Next();
    hostsim::World world = output.TakeWorld();  // one already written, to be used again
    host.settings().current_time = plan.TimeOf(f);
    const Clock::time_point effect_start = Clock::now();
    const PF_Err err = SendFrame(host, plan.path, input, world);
    summary.effect_seconds += SecondsSince(effect_start);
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
    output.Submit(f, i, std::move(world));
    progress.FrameDone();
  }
  const WritingStats written = output.Finish();
  progress.Finish();

  summary.frames = static_cast<long long>(to_render.size());
  summary.reading_waited = layer.waited_seconds();
  summary.reading_seconds = layer.reading_seconds();
  summary.reading_threads = layer.reading_threads();
  summary.writing_waited = written.waited_seconds;
  summary.writing_seconds = written.busy_seconds;
  summary.writing_threads = written.threads;
  summary.files = written.files;
  if (written.files > 0) {
    summary.first_file = outputs.PathOf(written.first_frame);
    summary.last_file = outputs.PathOf(written.last_frame);
  }
  // Chosen before the first frame, for all of them.
  const auto channels = [&](bool keeps_alpha, const char* container) {
    if (!plan.alpha) return std::string("RGB: the layer is opaque and the controls leave it so");
    return keeps_alpha ? std::string("RGBA")
                       : "no alpha in the " + std::string(container) + ": over black";
  };
  if (!outputs.video) {
    if (stored != NaturalType(plan.bits)) {
      summary.stored_as = std::string(stored.c_str()) + (outputs.data_type_why.empty()
                                                             ? ", the nearest the format holds"
                                                             : ", as " + outputs.data_type_why);
    }
    const ImageFormat& format = OutputFormatFor(outputs.PathOf(frames.front()));
    summary.notes = channels(format.alpha != AlphaStore::kNone, "format");
  } else {
    summary.notes = std::string(CodecTitle(outputs.codec)) + ", " +
                    channels(CodecKeepsAlpha(outputs.codec), "codec");
    summary.sound = outputs.sound_note;
  }
  summary.colour = DescribeColourChoice(outputs.colour);

  if (sheet) {
    OIIO::ImageBuf composed = sheet->Compose();
    outputs.sheet_colour.conversion.ApplyToImage(composed);
    ImageSettings s;
    s.metadata.colour_space = outputs.sheet_colour.output.name;
    WriteImage(outputs.contact_sheet, composed, plan.bits, s);
    summary.contact_sheet = outputs.contact_sheet;
  }
  if (trace) {
    trace->Commit();
    summary.trace = outputs.trace;
  }
  summary.seconds = SecondsSince(started);
  return summary;
}

}  // namespace undulor_render

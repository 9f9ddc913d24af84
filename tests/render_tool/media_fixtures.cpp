#include "media_fixtures.h"

#include <OpenImageIO/imagebufalgo.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include "run_tool.h"
#include "tools/undulor_render/common/av_handles.h"

extern char** environ;

namespace footage_test {

namespace {

// The tool silences FFmpeg's log; its tests do too, before any file is opened.
const bool kQuiet = [] {
  undulor_render::ConfigureMediaLibraries();
  return true;
}();

float Step255(int v) { return float(v % 256) / 255.0f; }

}  // namespace

std::vector<float> PatternFrame(int width, int height, int index, bool alpha) {
  std::vector<float> rgba(size_t(width) * size_t(height) * 4);
  const int bar = (index * 3) % width;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      float* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
      const bool in_bar = x >= bar && x < bar + 4;
      p[0] = in_bar ? 1.0f : Step255(x * 255 / std::max(1, width - 1));
      p[1] = in_bar ? 1.0f : Step255(y * 255 / std::max(1, height - 1));
      p[2] = Step255(64 + 16 * index);
      p[3] = alpha ? Step255(128 + (x + y + index) % 128) : 1.0f;
    }
  }
  return rgba;
}

OIIO::ImageBuf PatternImage(int width, int height, int index, bool alpha) {
  OIIO::ImageBuf image(OIIO::ImageSpec(width, height, 4, OIIO::TypeDesc::FLOAT));
  const std::vector<float> rgba = PatternFrame(width, height, index, alpha);
  std::copy(rgba.begin(), rgba.end(), static_cast<float*>(image.localpixels()));
  return image;
}

float MaxDifference(const float* a, const float* b, size_t values) {
  float worst = 0;
  for (size_t i = 0; i < values; ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
  return worst;
}

float MaxDifference(const OIIO::ImageBuf& a, const std::vector<float>& b) {
  const size_t values = size_t(a.spec().width) * size_t(a.spec().height) * 4;
  if (b.size() != values) return INFINITY;
  return MaxDifference(static_cast<const float*>(a.localpixels()), b.data(), values);
}

float MeanDifference(const OIIO::ImageBuf& a, const std::vector<float>& b) {
  const size_t values = size_t(a.spec().width) * size_t(a.spec().height) * 4;
  if (b.size() != values) return INFINITY;
  const float* p = static_cast<const float*>(a.localpixels());
  double sum = 0;
  for (size_t i = 0; i < values; ++i) sum += std::fabs(p[i] - b[i]);
  return float(sum / double(values));
}

VideoProbe ProbeVideo(const std::string& path) {
  using namespace undulor_render;
  VideoProbe probe;
  InputFormat format = OpenInput(path, "video");
  const int v = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (v < 0) throw std::runtime_error(path + " has no video stream");
  const AVStream& video = *format->streams[v];
  const AVCodecParameters& par = *video.codecpar;
  probe.width = par.width;
  probe.height = par.height;
  probe.codec = avcodec_get_name(par.codec_id);
  const char* pix = av_get_pix_fmt_name(static_cast<AVPixelFormat>(par.format));
  probe.pixel_format = pix ? pix : "";
  probe.colour_space = av_color_space_name(par.color_space);
  probe.colour_range = av_color_range_name(par.color_range);
  probe.colour_primaries = av_color_primaries_name(par.color_primaries);
  probe.colour_transfer = av_color_transfer_name(par.color_trc);
  probe.pixel_aspect_num = par.sample_aspect_ratio.num;
  probe.pixel_aspect_den = par.sample_aspect_ratio.den;
  probe.frame_rate = av_q2d(video.avg_frame_rate);
  const int a = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  const AVStream* audio = a >= 0 ? format->streams[a] : nullptr;
  if (audio) probe.audio_codec = avcodec_get_name(audio->codecpar->codec_id);

  CodecContext decoder = OpenDecoder(video, path, "video");
  Packet packet = NewPacket();
  Frame frame = NewFrame();
  int64_t audio_end = 0;
  auto drain = [&] {
    while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
      if (probe.frames++ == 0) {
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(decoder->pix_fmt);
        for (int c = 0; c < 4 && c < desc->nb_components; ++c) {
          const AVComponentDescriptor& comp = desc->comp[c];
          const uint8_t* at = frame->data[comp.plane] + comp.offset;
          probe.first_pixel[c] = comp.depth > 8 ? *reinterpret_cast<const uint16_t*>(at) : *at;
        }
      }
    }
  };
  while (av_read_frame(format.get(), packet.get()) >= 0) {
    if (packet->stream_index == v) {
      avcodec_send_packet(decoder.get(), packet.get());
      drain();
    } else if (audio && packet->stream_index == a) {
      ++probe.audio_packets;
      audio_end = std::max(audio_end, packet->pts + packet->duration);
    }
    av_packet_unref(packet.get());
  }
  avcodec_send_packet(decoder.get(), nullptr);
  drain();
  if (audio) probe.audio_seconds = double(audio_end) * av_q2d(audio->time_base);
  return probe;
}

std::vector<float> ToneBursts(double seconds, int rate, double pitch, float level,
                              const std::vector<Burst>& bursts) {
  const double pi = 3.14159265358979323846;
  std::vector<float> samples(size_t(std::llround(seconds * rate)), 0.0f);
  for (const Burst& b : bursts) {
    for (auto i = size_t(std::llround(b.from * rate)); i < samples.size() && double(i) < b.to * rate;
         ++i) {
      samples[i] = level * float(std::sin(2 * pi * pitch * double(i) / rate));
    }
  }
  return samples;
}

std::vector<float> Stereo(const std::vector<float>& mono) {
  std::vector<float> both(mono.size() * 2);
  for (size_t i = 0; i < mono.size(); ++i) both[2 * i] = both[2 * i + 1] = mono[i];
  return both;
}

void RunFfmpeg(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const render_tool_test::ScratchDir dir;
  const std::string log = dir / "ffmpeg.log";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start ffmpeg");
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string command;
    for (const std::string& a : all) command += " " + a;
    throw std::runtime_error("ffmpeg failed:" + command + "\n" + render_tool_test::ReadFile(log));
  }
}

void WritePattern(const std::string& path, int width, int height, int index, bool alpha,
                  OIIO::TypeDesc type) {
  OIIO::ImageBuf image = PatternImage(width, height, index, alpha);
  if (!alpha) image = OIIO::ImageBufAlgo::channels(image, 3, {});
  // In the file's own convention: OpenEXR holds colour multiplied by alpha, the others
  // here hold it straight.
  const bool exr = path.size() >= 4 && path.compare(path.size() - 4, 4, ".exr") == 0;
  if (exr && alpha) {
    image = OIIO::ImageBufAlgo::premult(image);
  } else {
    image.specmod().attribute("oiio:UnassociatedAlpha", 1);
  }
  if (!image.write(path, type)) throw std::runtime_error("cannot write " + path);
}

}  // namespace footage_test

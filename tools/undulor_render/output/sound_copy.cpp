#include "tools/undulor_render/output/sound_copy.h"

#include <cmath>
#include <memory>
#include <new>

#include "tools/undulor_render/common/tool_error.h"

namespace undulor_render {

namespace {

struct OutputContextFreer {
  void operator()(AVFormatContext* c) const { avformat_free_context(c); }
};
struct IoContextFreer {
  void operator()(AVIOContext* io) const {
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
};

// "mov", "mkv": what a file of the container is called, as the user names it.
std::string ExtensionOf(const AVOutputFormat* f) {
  const std::string list = f->extensions ? f->extensions : f->name;
  return list.substr(0, list.find(','));
}

int Discard(void*, uint8_t*, int size) { return size; }
int64_t NoWhere(void*, int64_t offset, int whence) { return whence == AVSEEK_SIZE ? 0 : offset; }

// Whether a file of `container` takes a stream of `sound`: a muxer with that stream
// alone writes its header to nowhere. Its table of codecs is not enough: a muxer may
// list a codec it then refuses (FLAC in MP4 is experimental in this FFmpeg, and QuickTime
// takes no Opus), so the question is put to the muxer itself.
bool ContainerTakes(const AVOutputFormat* container, const AVCodecParameters& sound) {
  if (avformat_query_codec(container, sound.codec_id, FF_COMPLIANCE_NORMAL) != 1) return false;
  AVFormatContext* raw = nullptr;
  if (avformat_alloc_output_context2(&raw, container, nullptr, nullptr) < 0 || !raw) {
    throw std::bad_alloc();
  }
  const std::unique_ptr<AVFormatContext, OutputContextFreer> format(raw);
  constexpr int kBufferSize = 4096;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
  if (!buffer) throw std::bad_alloc();
  AVIOContext* io = avio_alloc_context(buffer, kBufferSize, 1, nullptr, nullptr, Discard, NoWhere);
  if (!io) {
    av_free(buffer);
    throw std::bad_alloc();
  }
  const std::unique_ptr<AVIOContext, IoContextFreer> sink(io);
  format->pb = io;
  format->flags |= AVFMT_FLAG_CUSTOM_IO;
  AVStream* stream = avformat_new_stream(format.get(), nullptr);
  if (!stream || avcodec_parameters_copy(stream->codecpar, &sound) < 0) throw std::bad_alloc();
  stream->codecpar->codec_tag = 0;  // as SoundCopy leaves it: the muxer chooses its own
  return avformat_write_header(format.get(), nullptr) >= 0;
}

}  // namespace

std::string SoundCopyProblem(const std::string& source, const AVOutputFormat* container) {
  const InputFormat format = OpenInput(source, "sound");
  const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (index < 0) return source + " holds no sound stream";
  const AVCodecParameters& sound = *format->streams[index]->codecpar;
  if (ContainerTakes(container, sound)) return "";
  std::string problem = std::string("a .") + ExtensionOf(container) + " file holds no " +
                        avcodec_get_name(sound.codec_id) + " sound, which is what " + source +
                        " has";
  std::string takers;
  for (const char* name : {"x.mkv", "x.mov", "x.mp4"}) {
    const AVOutputFormat* other = av_guess_format(nullptr, name, nullptr);
    if (!other || other == container || !ContainerTakes(other, sound)) continue;
    takers += std::string(takers.empty() ? "" : " or ") + "." + ExtensionOf(other);
  }
  if (!takers.empty()) problem += "; a " + takers + " file holds it";
  return problem;
}

SoundCopy::SoundCopy(const std::string& source, double start, AVFormatContext* output,
                     const std::string& output_path)
    : source_path_(source), output_path_(output_path), output_(output) {
  source_ = OpenInput(source, "sound");
  const int index = av_find_best_stream(source_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (index < 0) throw Failure("sound " + source + " holds no sound stream");
  in_ = source_->streams[index];
  for (unsigned i = 0; i < source_->nb_streams; ++i) {
    if (static_cast<int>(i) != index) source_->streams[i]->discard = AVDISCARD_ALL;
  }
  const AVCodecID codec = in_->codecpar->codec_id;
  if (avformat_query_codec(output->oformat, codec, FF_COMPLIANCE_NORMAL) != 1) {
    throw Failure("cannot write " + output_path + ": its container holds no " +
                  avcodec_get_name(codec) + " sound, which is what " + source + " has");
  }
  out_ = avformat_new_stream(output, nullptr);
  if (!out_) throw std::bad_alloc();
  const int err = avcodec_parameters_copy(out_->codecpar, in_->codecpar);
  if (err < 0) throw Failure("cannot write " + output_path + ": " + AvError(err));
  out_->codecpar->codec_tag = 0;  // the source container's tag may mean nothing in this one
  out_->time_base = in_->time_base;
  shift_ = static_cast<int64_t>(std::llround(start / av_q2d(in_->time_base)));
  packet_ = NewPacket();
}

void SoundCopy::CopyUntil(double until) {
  const double unit = av_q2d(in_->time_base);
  while (!done_) {
    if (!pending_) {
      const int read = av_read_frame(source_.get(), packet_.get());
      if (read == AVERROR_EOF) {
        done_ = true;
        break;
      }
      if (read < 0) throw Failure("cannot read sound " + source_path_ + ": " + AvError(read));
      if (packet_->stream_index != in_->index || packet_->pts == AV_NOPTS_VALUE) {
        av_packet_unref(packet_.get());
        continue;
      }
      pending_ = true;
    }
    const int64_t pts = packet_->pts - shift_;
    if (double(pts) * unit >= until) return;
    pending_ = false;
    // Packets wholly before the start are left out; one that straddles it is kept.
    if (pts + packet_->duration <= 0 && shift_ > 0) {
      av_packet_unref(packet_.get());
      continue;
    }
    packet_->pts = pts;
    if (packet_->dts != AV_NOPTS_VALUE) packet_->dts -= shift_;
    packet_->stream_index = out_->index;
    packet_->pos = -1;
    av_packet_rescale_ts(packet_.get(), in_->time_base, out_->time_base);
    const int err = av_interleaved_write_frame(output_, packet_.get());  // takes the packet
    if (err < 0) throw Failure("cannot write " + output_path_ + ": " + AvError(err));
    ++copied_;
  }
}

}  // namespace undulor_render

#include "tools/undulor_render/output/sound_writer.h"

#include <algorithm>
#include <memory>
#include <new>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "tools/undulor_render/common/av_handles.h"
#include "tools/undulor_render/common/tool_error.h"
#include "tools/undulor_render/output/media_file.h"

namespace undulor_render {

namespace {

class SoundFile {
 public:
  SoundFile(const std::string& path, int channels, int rate) : path_(path) {
    const AVOutputFormat* container = av_guess_format(nullptr, path.c_str(), nullptr);
    if (!container || container->audio_codec == AV_CODEC_ID_NONE) {
      throw Failure("cannot write " + path + ": no sound container goes by that name");
    }
    file_ = std::make_unique<MediaFile>(path, container);
    const AVCodec* codec = avcodec_find_encoder(container->audio_codec);
    if (!codec) {
      throw Failure("cannot write " + path + ": no " + avcodec_get_name(container->audio_codec) +
                    " encoder");
    }
    encoder_.reset(avcodec_alloc_context3(codec));
    if (!encoder_) throw std::bad_alloc();
    AVCodecContext& e = *encoder_;
    e.sample_rate = rate;
    av_channel_layout_default(&e.ch_layout, channels);
    e.sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    e.time_base = AVRational{1, rate};
    if (container->audio_codec == AV_CODEC_ID_AAC || container->audio_codec == AV_CODEC_ID_MP3) {
      e.bit_rate = 128000 * channels;
    }
    if (container->flags & AVFMT_GLOBALHEADER) e.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int err = avcodec_open2(encoder_.get(), codec, nullptr);
    if (err < 0) Fail(std::string("cannot open the ") + codec->name + " encoder", err);

    stream_ = avformat_new_stream(file_->get(), nullptr);
    if (!stream_) throw std::bad_alloc();
    err = avcodec_parameters_from_context(stream_->codecpar, encoder_.get());
    if (err < 0) Fail("cannot set up its stream", err);
    stream_->time_base = e.time_base;

    SwrContext* swr = nullptr;
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, channels);
    err = swr_alloc_set_opts2(&swr, &e.ch_layout, e.sample_fmt, rate, &layout, AV_SAMPLE_FMT_FLT,
                              rate, 0, nullptr);
    av_channel_layout_uninit(&layout);
    resampler_.reset(swr);
    if (err >= 0) err = swr_init(resampler_.get());
    if (err < 0) Fail("cannot convert its samples", err);

    err = avformat_write_header(file_->get(), nullptr);
    if (err < 0) Fail("cannot write its header", err);
    frame_ = NewFrame();
    packet_ = NewPacket();
  }

  void Write(const std::vector<float>& samples, int channels) {
    const int per_frame = encoder_->frame_size > 0 ? encoder_->frame_size : 1024;
    const int64_t total = int64_t(samples.size()) / channels;
    for (int64_t at = 0; at < total; at += per_frame) {
      const int count = static_cast<int>(std::min<int64_t>(per_frame, total - at));
      av_frame_unref(frame_.get());
      frame_->nb_samples = count;
      frame_->format = encoder_->sample_fmt;
      frame_->sample_rate = encoder_->sample_rate;
      if (av_channel_layout_copy(&frame_->ch_layout, &encoder_->ch_layout) < 0) throw std::bad_alloc();
      if (av_frame_get_buffer(frame_.get(), 0) < 0) throw std::bad_alloc();
      const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(samples.data() + at * channels)};
      const int converted = swr_convert(resampler_.get(), frame_->extended_data, count, in, count);
      if (converted != count) Fail("cannot convert its samples", converted < 0 ? converted : 0);
      frame_->pts = at;
      Encode(frame_.get());
    }
  }

  void Finish() {
    Encode(nullptr);
    const int err = av_write_trailer(file_->get());
    if (err < 0) Fail("cannot finish the file", err);
    file_->Commit("cannot finish the file");
  }

 private:
  [[noreturn]] void Fail(const std::string& what, int err) const {
    throw Failure("cannot write " + path_ + ": " + what + ": " + AvError(err));
  }

  void Encode(const AVFrame* frame) {
    int err = avcodec_send_frame(encoder_.get(), frame);
    if (err < 0) Fail("cannot encode its sound", err);
    while ((err = avcodec_receive_packet(encoder_.get(), packet_.get())) >= 0) {
      av_packet_rescale_ts(packet_.get(), encoder_->time_base, stream_->time_base);
      packet_->stream_index = stream_->index;
      err = av_interleaved_write_frame(file_->get(), packet_.get());
      if (err < 0) Fail("cannot write its sound", err);
    }
    if (err != AVERROR(EAGAIN) && err != AVERROR_EOF) Fail("cannot encode its sound", err);
  }

  std::string path_;
  std::unique_ptr<MediaFile> file_;  // first: freed after what writes into it
  CodecContext encoder_;
  AVStream* stream_ = nullptr;
  Resampler resampler_;
  Frame frame_;
  Packet packet_;
};

}  // namespace

void WriteSound(const std::string& path, const std::vector<float>& samples, int channels,
                int rate) {
  if (channels <= 0 || rate <= 0) throw Failure("cannot write " + path + ": no channels or rate");
  SoundFile file(path, channels, rate);
  file.Write(samples, channels);
  file.Finish();
}

}  // namespace undulor_render

#include "tools/undulor_render/footage/sound_level.h"

#include <cmath>
#include <new>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include "tools/undulor_render/common/av_handles.h"
#include "tools/undulor_render/common/tool_error.h"

namespace undulor_render {

namespace {

// Sums of squares into frame bins, as decoded samples arrive.
class Bins {
 public:
  Bins(hostsim::Ratio fps, long long frames)
      : fps_(fps), sum_(size_t(frames)), count_(size_t(frames)) {}

  // `samples` interleaved floats of `channels`, the first at sample `at` of `rate`.
  void Add(const float* samples, int count, int channels, int rate, int64_t at) {
    for (int i = 0; i < count; ++i) {
      const int64_t s = at + i;
      if (s < 0) continue;
      const int64_t bin = s * int64_t(fps_.num) / (int64_t(rate) * int64_t(fps_.den));
      if (bin >= int64_t(sum_.size())) return;
      double squares = 0;
      for (int c = 0; c < channels; ++c) {
        const double v = samples[size_t(i) * size_t(channels) + size_t(c)];
        squares += v * v;
      }
      sum_[size_t(bin)] += squares;
      count_[size_t(bin)] += channels;
    }
  }

  // True once a sample past the last bin has been seen at `rate`.
  bool Full(int rate, int64_t at) const {
    return at * int64_t(fps_.num) / (int64_t(rate) * int64_t(fps_.den)) >= int64_t(sum_.size());
  }

  std::vector<double> Levels() const {
    std::vector<double> levels(sum_.size());
    for (size_t k = 0; k < sum_.size(); ++k) {
      levels[k] = count_[k] > 0 ? std::sqrt(sum_[k] / double(count_[k])) : 0.0;
    }
    return levels;
  }

 private:
  hostsim::Ratio fps_;
  std::vector<double> sum_;
  std::vector<long long> count_;
};

class SoundDecoder {
 public:
  explicit SoundDecoder(const std::string& path) : path_(path) {
    format_ = OpenInput(path, "sound");
    const int index = av_find_best_stream(format_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) throw Failure("sound " + path + " holds no sound stream");
    stream_ = format_->streams[index];
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
      if (static_cast<int>(i) != index) format_->streams[i]->discard = AVDISCARD_ALL;
    }
    decoder_ = OpenDecoder(*stream_, path, "sound");
    packet_ = NewPacket();
    frame_ = NewFrame();
  }
  ~SoundDecoder() { av_channel_layout_uninit(&layout_); }
  SoundDecoder(const SoundDecoder&) = delete;
  SoundDecoder& operator=(const SoundDecoder&) = delete;

  // Every decoded frame to `bins`, until the file ends or the bins are full.
  void Into(Bins& bins) {
    bool input_done = false;
    while (true) {
      const int got = avcodec_receive_frame(decoder_.get(), frame_.get());
      if (got >= 0) {
        if (!Take(*frame_, bins)) return;
        continue;
      }
      if (got == AVERROR_EOF) return;
      if (got != AVERROR(EAGAIN)) Fail("cannot decode it", got);
      if (input_done) return;
      const int read = av_read_frame(format_.get(), packet_.get());
      if (read == AVERROR_EOF) {
        input_done = true;
        avcodec_send_packet(decoder_.get(), nullptr);
        continue;
      }
      if (read < 0) Fail("cannot read it", read);
      if (packet_->stream_index == stream_->index) {
        const int sent = avcodec_send_packet(decoder_.get(), packet_.get());
        // A damaged packet is skipped, as players do; the rest of the sound still counts.
        if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) {
          av_packet_unref(packet_.get());
          Fail("cannot decode it", sent);
        }
      }
      av_packet_unref(packet_.get());
    }
  }

 private:
  [[noreturn]] void Fail(const std::string& what, int err) const {
    throw Failure("cannot read sound " + path_ + ": " + what + ": " + AvError(err));
  }

  // False once the bins are full.
  bool Take(const AVFrame& frame, Bins& bins) {
    const int rate = frame.sample_rate;
    const int channels = frame.ch_layout.nb_channels;
    if (rate <= 0 || channels <= 0) Fail("a frame of no rate or channels", AVERROR_INVALIDDATA);
    if (!resampler_ || rate != rate_ || frame.format != format_of_ ||
        av_channel_layout_compare(&frame.ch_layout, &layout_) != 0) {
      Configure(frame);
      if (!started_) {
        // The sound's time 0 is its stream's start: an MP3's first sample follows the
        // encoder's delay, which its decoder has already dropped.
        started_ = true;
        next_ = 0;
        const int64_t start = stream_->start_time != AV_NOPTS_VALUE ? stream_->start_time : 0;
        if (frame.best_effort_timestamp != AV_NOPTS_VALUE) {
          const double seconds =
              double(frame.best_effort_timestamp - start) * av_q2d(stream_->time_base);
          next_ = std::llround(seconds * rate);
        }
      }
    }
    const int room = swr_get_out_samples(resampler_.get(), frame.nb_samples);
    if (room < 0) Fail("cannot convert its samples", room);
    samples_.resize(size_t(room) * size_t(channels));
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(samples_.data())};
    const int count = swr_convert(resampler_.get(), out, room,
                                  const_cast<const uint8_t**>(frame.extended_data),
                                  frame.nb_samples);
    if (count < 0) Fail("cannot convert its samples", count);
    bins.Add(samples_.data(), count, channels, rate, next_);
    next_ += count;
    return !bins.Full(rate, next_);
  }

  // Samples as interleaved floats, at their own rate and channels.
  void Configure(const AVFrame& frame) {
    if (resampler_ && rate_ > 0 && frame.sample_rate != rate_) {
      next_ = next_ * frame.sample_rate / rate_;  // the same time at the new rate
    }
    av_channel_layout_uninit(&layout_);
    if (av_channel_layout_copy(&layout_, &frame.ch_layout) < 0) throw std::bad_alloc();
    SwrContext* raw = nullptr;
    int err = swr_alloc_set_opts2(&raw, &layout_, AV_SAMPLE_FMT_FLT, frame.sample_rate, &layout_,
                                  static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0,
                                  nullptr);
    resampler_.reset(raw);
    if (err >= 0) err = swr_init(resampler_.get());
    if (err < 0) Fail("cannot convert its samples", err);
    rate_ = frame.sample_rate;
    format_of_ = frame.format;
  }

  std::string path_;
  InputFormat format_;
  AVStream* stream_ = nullptr;
  CodecContext decoder_;
  Packet packet_;
  Frame frame_;
  Resampler resampler_;
  AVChannelLayout layout_{};
  int rate_ = 0;
  int format_of_ = -1;
  bool started_ = false;
  int64_t next_ = 0;  // the sample the next converted one is, at rate_
  std::vector<float> samples_;
};

}  // namespace

std::vector<double> FrameLoudness(const std::string& path, hostsim::Ratio fps, long long frames) {
  Bins bins(fps, frames < 0 ? 0 : frames);
  SoundDecoder decoder(path);
  if (frames > 0) decoder.Into(bins);
  return bins.Levels();
}

}  // namespace undulor_render

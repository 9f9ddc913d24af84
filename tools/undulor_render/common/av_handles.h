// FFmpeg's objects held by RAII handles, and its error codes as text. Everything the
// renderer acquires from libavformat, libavcodec, libswscale and libswresample is held
// in one of these, so that a failure thrown half-way releases it.
#pragma once

#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace undulor_render {

struct InputFormatCloser {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecContextFreer {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFreer {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFreer {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScalerFreer {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct ResamplerFreer {
  void operator()(SwrContext* s) const { swr_free(&s); }
};

using InputFormat = std::unique_ptr<AVFormatContext, InputFormatCloser>;
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextFreer>;
using Frame = std::unique_ptr<AVFrame, FrameFreer>;
using Packet = std::unique_ptr<AVPacket, PacketFreer>;
using Scaler = std::unique_ptr<SwsContext, ScalerFreer>;
using Resampler = std::unique_ptr<SwrContext, ResamplerFreer>;

// A conversion of width x height pictures from `from` to `to`, its slices on `threads`
// (for sws_scale_frame; 0: as many as there are cores). Null when there is none.
Scaler NewScaler(int width, int height, AVPixelFormat from, AVPixelFormat to, int flags,
                 int threads = 0);

// These throw std::bad_alloc when FFmpeg is out of memory.
Frame NewFrame();
Packet NewPacket();

// Settings of the media libraries for a tool that reports every failure itself, in one
// line: their own log is silenced. Call once, before any file is opened.
void ConfigureMediaLibraries();

// FFmpeg's text for an error code.
std::string AvError(int code);

// The container `path` names, opened with its streams probed. Throws a failure naming
// the file as `what` ("input", "sound" ...).
InputFormat OpenInput(const std::string& path, const std::string& what);

// A decoder for `stream`, opened, on the codec's own threads: `codec`, or FFmpeg's own
// for the stream's codec when null. A stream of no codec FFmpeg decodes is named by its
// tag (FourCC) in the failure.
CodecContext OpenDecoder(const AVStream& stream, const std::string& path, const std::string& what,
                         const AVCodec* codec = nullptr);

}  // namespace undulor_render

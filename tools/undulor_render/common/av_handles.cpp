#include "tools/undulor_render/common/av_handles.h"

#include <new>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include "tools/undulor_render/common/input_file.h"
#include "tools/undulor_render/common/tool_error.h"

namespace undulor_render {

Scaler NewScaler(int width, int height, AVPixelFormat from, AVPixelFormat to, int flags,
                 int threads) {
  Scaler scaler(sws_alloc_context());
  if (!scaler) throw std::bad_alloc();
  SwsContext* s = scaler.get();
  if (av_opt_set_int(s, "srcw", width, 0) < 0 || av_opt_set_int(s, "srch", height, 0) < 0 ||
      av_opt_set_int(s, "dstw", width, 0) < 0 || av_opt_set_int(s, "dsth", height, 0) < 0 ||
      av_opt_set_int(s, "src_format", from, 0) < 0 || av_opt_set_int(s, "dst_format", to, 0) < 0 ||
      av_opt_set_int(s, "sws_flags", flags, 0) < 0 ||
      av_opt_set_int(s, "threads", threads, 0) < 0 || sws_init_context(s, nullptr, nullptr) < 0) {
    scaler.reset();
  }
  return scaler;
}

Frame NewFrame() {
  Frame f(av_frame_alloc());
  if (!f) throw std::bad_alloc();
  return f;
}

Packet NewPacket() {
  Packet p(av_packet_alloc());
  if (!p) throw std::bad_alloc();
  return p;
}

void ConfigureMediaLibraries() { av_log_set_level(AV_LOG_QUIET); }

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  if (av_strerror(code, text, sizeof text) < 0) return "error " + std::to_string(code);
  return text;
}

InputFormat OpenInput(const std::string& path, const std::string& what) {
  CheckNotPipeOrDevice(path, what);
  AVFormatContext* raw = nullptr;
  // A name is a file's, never a URL: "take:1.mov" would be protocol take's, "pipe:0.mov"
  // standard input.
  const std::string url = "file:" + path;
  int err = avformat_open_input(&raw, url.c_str(), nullptr, nullptr);
  if (err < 0) throw Failure("cannot read " + what + " " + path + ": " + AvError(err));
  InputFormat format(raw);
  err = avformat_find_stream_info(format.get(), nullptr);
  if (err < 0) throw Failure("cannot read " + what + " " + path + ": " + AvError(err));
  return format;
}

CodecContext OpenDecoder(const AVStream& stream, const std::string& path, const std::string& what,
                         const AVCodec* codec) {
  const AVCodecParameters& par = *stream.codecpar;
  if (!codec) codec = avcodec_find_decoder(par.codec_id);
  if (!codec) {
    const char* kind = par.codec_type == AVMEDIA_TYPE_AUDIO ? "sound" : "video";
    std::string tag;
    if (par.codec_tag != 0) {
      char text[AV_FOURCC_MAX_STRING_SIZE] = {};
      tag = std::string("FourCC ") + av_fourcc_make_string(text, par.codec_tag);
    }
    std::string what_it_is;
    if (par.codec_id != AV_CODEC_ID_NONE) {
      what_it_is = std::string(avcodec_get_name(par.codec_id)) + " " + kind + " stream" +
                   (tag.empty() ? "" : " (" + tag + ")");
    } else if (!tag.empty()) {
      what_it_is = std::string(kind) + " stream of " + tag + ", a codec FFmpeg does not know";
    } else {
      what_it_is = std::string(kind) + " stream, of a codec FFmpeg does not know";
    }
    throw Failure("cannot read " + what + " " + path + ": no decoder for its " + what_it_is);
  }
  CodecContext context(avcodec_alloc_context3(codec));
  if (!context) throw std::bad_alloc();
  int err = avcodec_parameters_to_context(context.get(), stream.codecpar);
  if (err >= 0) {
    context->pkt_timebase = stream.time_base;
    context->thread_count = 0;  // as many as the codec finds useful
    context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    err = avcodec_open2(context.get(), codec, nullptr);
  }
  if (err < 0) {
    throw Failure("cannot read " + what + " " + path + ": cannot open its " + codec->name +
                  " decoder: " + AvError(err));
  }
  return context;
}

}  // namespace undulor_render

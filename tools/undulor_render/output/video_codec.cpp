#include "tools/undulor_render/output/video_codec.h"

#include <cctype>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "tools/undulor_render/common/tool_error.h"

namespace undulor_render {

namespace {

struct CodecEntry {
  VideoCodec codec;
  const char* name;
  const char* title;
  AVCodecID id;
  bool alpha;
};

constexpr CodecEntry kCodecs[] = {
    {VideoCodec::kH264, "h264", "H.264", AV_CODEC_ID_H264, false},
    {VideoCodec::kProRes4444, "prores", "ProRes 4444", AV_CODEC_ID_PRORES, true},
    {VideoCodec::kFfv1, "ffv1", "FFV1", AV_CODEC_ID_FFV1, true},
};

const CodecEntry& EntryOf(VideoCodec codec) {
  for (const CodecEntry& e : kCodecs) {
    if (e.codec == codec) return e;
  }
  return kCodecs[0];
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string ExtensionOf(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return Lower(path.substr(dot + 1));
}

}  // namespace

const char* CodecName(VideoCodec codec) { return EntryOf(codec).name; }
const char* CodecTitle(VideoCodec codec) { return EntryOf(codec).title; }
bool CodecKeepsAlpha(VideoCodec codec) { return EntryOf(codec).alpha; }

std::string CodecNames() {
  std::string names;
  for (const CodecEntry& e : kCodecs) names += (names.empty() ? "" : ", ") + std::string(e.name);
  return names;
}

VideoCodec ChooseVideoCodec(const std::string& path, const std::string& name) {
  const AVOutputFormat* container = av_guess_format(nullptr, path.c_str(), nullptr);
  // Image muxers (their flag: no file of their own) write pictures, not a video file.
  if (!container || container->video_codec == AV_CODEC_ID_NONE ||
      (container->flags & AVFMT_NOFILE)) {
    throw UsageError("cannot write " + path + ": no video container goes by that name");
  }
  VideoCodec codec = VideoCodec::kFfv1;
  const std::string wanted = Lower(name);
  if (wanted.empty()) {
    const std::string ext = ExtensionOf(path);
    if (ext == "mp4" || ext == "m4v") {
      codec = VideoCodec::kH264;
    } else if (ext == "mov") {
      codec = VideoCodec::kProRes4444;
    }
  } else if (wanted == "h264" || wanted == "x264" || wanted == "avc") {
    codec = VideoCodec::kH264;
  } else if (wanted == "prores" || wanted == "prores4444") {
    codec = VideoCodec::kProRes4444;
  } else if (wanted == "ffv1") {
    codec = VideoCodec::kFfv1;
  } else {
    throw UsageError("unknown codec \"" + name + "\" (" + CodecNames() + ")");
  }
  if (avformat_query_codec(container, EntryOf(codec).id, FF_COMPLIANCE_NORMAL) != 1) {
    throw UsageError("cannot write " + path + ": a ." + ExtensionOf(path) + " file holds no " +
                     CodecTitle(codec) + " video");
  }
  return codec;
}

}  // namespace undulor_render

// The video codecs the renderer writes, and which one an output gets: the one asked for
// by name, else the one its container is usually made with.
#pragma once

#include <string>

namespace undulor_render {

enum class VideoCodec {
  kH264,        // 8-bit 4:2:0, for review; no alpha
  kProRes4444,  // 10-bit 4:4:4 with a 16-bit alpha
  kFfv1,        // lossless RGB(A), 8 or 16 bits
};

// "h264", "prores" or "ffv1".
const char* CodecName(VideoCodec codec);
// "H.264", "ProRes 4444", "FFV1": for messages and summaries.
const char* CodecTitle(VideoCodec codec);
bool CodecKeepsAlpha(VideoCodec codec);

// The codecs' names, for a usage text: "h264, prores, ffv1".
std::string CodecNames();

// The codec for an output file. `name` is the codec asked for (also "prores4444",
// "x264", "avc"), empty for the container's own: .mp4 and .m4v H.264, .mov ProRes 4444,
// .mkv and .avi FFV1. Throws a usage error for an unknown name, a name that is no video
// container, or a codec the container does not hold.
VideoCodec ChooseVideoCodec(const std::string& path, const std::string& name);

}  // namespace undulor_render

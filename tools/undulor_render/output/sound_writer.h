// Sound files written with FFmpeg's libraries, for generated sounds (a click track, the
// tests' tone bursts). The codec is the container's own: WAV 16-bit PCM, FLAC, MP3, AAC
// in .m4a, .mp4 or .mkv. Written whole or not at all.
#pragma once

#include <string>
#include <vector>

namespace undulor_render {

// `samples` interleaved floats of `channels` in full-scale units. Throws a failure
// naming the file.
void WriteSound(const std::string& path, const std::vector<float>& samples, int channels,
                int rate);

}  // namespace undulor_render

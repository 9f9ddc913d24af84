#include "tools/undulor_render/footage/timecode.h"

#include <cmath>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/timecode.h>
}

namespace undulor_render {

namespace {

AVRational Rational(hostsim::Ratio r) {
  return AVRational{static_cast<int>(r.num), static_cast<int>(r.den)};
}

}  // namespace

std::string TimecodeOf(const AVFormatContext& format, const AVStream& stream) {
  for (const AVDictionary* tags : {stream.metadata, format.metadata}) {
    if (const AVDictionaryEntry* e = av_dict_get(tags, "timecode", nullptr, 0)) return e->value;
  }
  return "";
}

std::string TimecodeAfter(const std::string& timecode, hostsim::Ratio rate, long long frames,
                          hostsim::Ratio out_rate) {
  AVTimecode source{};
  if (av_timecode_init_from_string(&source, Rational(rate), timecode.c_str(), nullptr) < 0) {
    return "";
  }
  AVTimecode out{};
  // The source's label as a count at the output's rate, then the frames after it.
  const long long out_fps = std::llround(out_rate.value());
  if (out_fps <= 0 || source.fps == 0) return "";
  const long long start =
      (out_fps == source.fps ? source.start
                             : std::llround(double(source.start) * out_fps / source.fps)) +
      frames;
  if (start < 0 || start > INT32_MAX) return "";
  const int drop = source.flags & AV_TIMECODE_FLAG_DROPFRAME;
  if (av_timecode_init(&out, Rational(out_rate), drop, static_cast<int>(start), nullptr) < 0 &&
      (!drop ||
       av_timecode_init(&out, Rational(out_rate), 0, static_cast<int>(start), nullptr) < 0)) {
    return "";
  }
  char text[AV_TIMECODE_STR_SIZE] = {};
  return av_timecode_make_string(&out, text, 0);
}

}  // namespace undulor_render

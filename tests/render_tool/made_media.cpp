#include "made_media.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include "run_tool.h"
#include "tools/undulor_render/common/av_handles.h"

extern char** environ;

namespace footage_test {

std::vector<std::string> NumberedPictures(int pictures, const std::string& rate,
                                          const std::string& more, int width) {
  const std::string bars = "if(mod(floor(N/pow(2,floor(X/8))),2),235,16)";
  return {"-f", "lavfi", "-i",
          "color=gray:s=" + std::to_string(width) + "x32:r=" + rate +
              ",trim=end_frame=" + std::to_string(pictures) + ",format=yuv420p,geq=lum='" + bars +
              "':cb=128:cr=128" + more};
}

int PictureNumber(const OIIO::ImageBuf& rgba) {
  int number = 0;
  const int y = rgba.spec().height / 2;
  for (int bit = 0; bit < 8; ++bit) {
    float pixel[4] = {};
    rgba.getpixel(bit * 8 + 4, y, pixel, 4);
    if (pixel[0] > 0.7f && pixel[1] > 0.7f) {
      number |= 1 << bit;
    } else if (!(pixel[0] < 0.3f && pixel[1] < 0.3f)) {
      return -1;
    }
  }
  return number;
}

FieldOrders FieldOrderOf(const std::string& path) {
  using namespace undulor_render;
  const InputFormat format = OpenInput(path, "video");
  const int v = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (v < 0) throw std::runtime_error(path + " has no video stream");
  FieldOrders orders;
  switch (format->streams[v]->codecpar->field_order) {
    case AV_FIELD_PROGRESSIVE:
      orders.tagged = "progressive";
      break;
    case AV_FIELD_TT:
      orders.tagged = "tt";
      break;
    case AV_FIELD_BB:
      orders.tagged = "bb";
      break;
    case AV_FIELD_TB:
      orders.tagged = "tb";
      break;
    case AV_FIELD_BT:
      orders.tagged = "bt";
      break;
    default:
      orders.tagged = "unknown";
  }
  CodecContext decoder = OpenDecoder(*format->streams[v], path, "video");
  Packet packet = NewPacket();
  Frame frame = NewFrame();
  bool got = false;
  while (!got && av_read_frame(format.get(), packet.get()) >= 0) {
    if (packet->stream_index == v) avcodec_send_packet(decoder.get(), packet.get());
    av_packet_unref(packet.get());
    got = avcodec_receive_frame(decoder.get(), frame.get()) >= 0;
  }
  if (!got) {
    avcodec_send_packet(decoder.get(), nullptr);
    got = avcodec_receive_frame(decoder.get(), frame.get()) >= 0;
  }
  if (!got) throw std::runtime_error(path + " has no picture");
  orders.decoded = !frame->interlaced_frame ? "progressive" : frame->top_field_first ? "tt" : "bb";
  return orders;
}

std::string TimecodeTagOf(const std::string& path) {
  const undulor_render::InputFormat format = undulor_render::OpenInput(path, "video");
  const int v = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (v < 0) throw std::runtime_error(path + " has no video stream");
  for (const AVDictionary* tags : {format->streams[v]->metadata, format->metadata}) {
    if (const AVDictionaryEntry* e = av_dict_get(tags, "timecode", nullptr, 0)) return e->value;
  }
  return "";
}

}  // namespace footage_test

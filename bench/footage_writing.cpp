// undulor_footage_bench: what writing finished frames costs, side by side in one run.
// 1080p frames of the test card as an 8-bit PNG sequence, one file after another on one
// thread and through the frame writer's pool; and as a ProRes 4444 video through the
// video writer, against the ffmpeg command line encoding the same frames when it is
// installed. Prints seconds and ratios.
//   build/release/bin/undulor_footage_bench [FRAMES] [FOLDER]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tools/undulor_render/av_handles.h"
#include "tools/undulor_render/frame_writer.h"
#include "tools/undulor_render/image_io.h"
#include "tools/undulor_render/test_card.h"
#include "tools/undulor_render/video_writer.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace undulor_render;

template <class F>
double Seconds(F&& f) {
  const Clock::time_point start = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 90;
  const std::string folder = argc > 2 ? argv[2] : "/tmp/undulor-footage-bench";
  std::filesystem::create_directories(folder);
  ConfigureImageLibrary();
  ConfigureMediaLibraries();
  const int width = 1920, height = 1080;
  const OIIO::ImageBuf card = MakeTestCard(width, height);
  const float* pixels = static_cast<const float*>(card.localpixels());

  const double serial = Seconds([&] {
    for (int i = 0; i < frames; ++i) WriteImage(folder + "/serial_" + std::to_string(i) + ".png", card, 8);
  });
  unsigned threads = 0;
  const double pooled = Seconds([&] {
    FrameWriter writer;
    threads = writer.threads();
    for (int i = 0; i < frames; ++i) {
      // Each frame its own copy, as a render hands finished frames over.
      auto frame = std::make_shared<OIIO::ImageBuf>(card.copy(OIIO::TypeDesc::FLOAT));
      const std::string path = folder + "/pooled_" + std::to_string(i) + ".png";
      writer.Submit(i, size_t(width) * height * 16, [frame, path] { WriteImage(path, *frame, 8); });
    }
    writer.Finish();
  });

  VideoSettings s;
  s.width = width;
  s.height = height;
  s.codec = VideoCodec::kProRes4444;
  const double prores = Seconds([&] {
    VideoWriter writer(folder + "/prores.mov", s);
    for (int i = 0; i < frames; ++i) writer.WriteFrame(pixels);
    writer.Finish();
  });

  // The same frames for the command line: 16-bit RGBA, raw, piped in from a file.
  double cli = 0;
  if (std::system("command -v ffmpeg >/dev/null 2>&1") == 0) {
    std::vector<uint16_t> raw(size_t(width) * height * 4);
    for (size_t i = 0; i < raw.size(); ++i) {
      const float v = std::min(std::max(pixels[i], 0.0f), 1.0f);
      raw[i] = uint16_t(v * 65535.0f + 0.5f);
    }
    const std::string raw_path = folder + "/frames.rgba64";
    {
      std::ofstream out(raw_path, std::ios::binary);
      for (int i = 0; i < frames; ++i) {
        out.write(reinterpret_cast<const char*>(raw.data()), std::streamsize(raw.size() * 2));
      }
    }
    const std::string command =
        "ffmpeg -v error -y -f rawvideo -pix_fmt rgba64le -s 1920x1080 -r 30 -i " + raw_path +
        " -c:v prores_ks -profile:v 4444 -pix_fmt yuva444p10le -alpha_bits 16 " + folder +
        "/prores_cli.mov";
    cli = Seconds([&] {
      if (std::system(command.c_str()) != 0) std::fprintf(stderr, "ffmpeg failed\n");
    });
  }

  std::printf("%d frames 1920x1080, %u writer threads\n", frames, threads);
  std::printf("PNG 8-bit, one thread:        %7.2f s\n", serial);
  std::printf("PNG 8-bit, the frame writer:  %7.2f s  (%.1fx faster)\n", pooled, serial / pooled);
  std::printf("ProRes 4444, video writer:    %7.2f s\n", prores);
  if (cli > 0) {
    std::printf("ProRes 4444, ffmpeg command:  %7.2f s  (writer / command %.2f)\n", cli, prores / cli);
  } else {
    std::printf("ProRes 4444, ffmpeg command:  not installed\n");
  }
  return 0;
}

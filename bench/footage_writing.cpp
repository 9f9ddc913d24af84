// undulor_footage_bench: the renderer's throughput against the floor of writing the same
// frames, side by side in one run. Rendered by undulor-render from the 1080p test card at
// draft quality:
//   - a PNG sequence, against the same frames written by OpenImageIO in one process with
//     a thread a core;
//   - a ProRes 4444 video, against the ffmpeg command line encoding the same frames.
// Each time is the median of the repetitions, each ratio the renderer's over the floor's.
//   build/release/bin/undulor_footage_bench [--frames N] [--repetitions R] [--folder DIR]
//                                           [--markdown FILE]
#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imageio.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1920, kHeight = 1080;
constexpr double kGoal = 1.3;
// The demo's pulses, so that every frame is rippled.
constexpr const char* kPulse = "0:0,0.25:100,0.5:0,1:0,1.25:-100,1.5:0,2:0,2.25:100,2.5:0";

struct Settings {
  int frames = 90;
  int repetitions = 3;
  std::string folder = "/tmp/undulor-footage-bench";
  std::string markdown;
};

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Runs a program, its output to `out` (or nowhere); the seconds it took, or a failure.
double Run(const std::vector<std::string>& args, const std::string& out = "/dev/null") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  const Clock::time_point start = Clock::now();
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status)) {
    std::fprintf(stderr, "undulor_footage_bench: %s failed\n", args[0].c_str());
    std::exit(1);
  }
  return SecondsSince(start);
}

std::vector<std::string> Render(const Settings& s, const std::string& output) {
  return {UNDULOR_RENDER_PATH,
          "--demo=1920x1080",
          "--quality",
          "draft",
          "--frames",
          "0-" + std::to_string(s.frames - 1),
          "--pulse",
          kPulse,
          "-o",
          output};
}

std::string FramePath(const std::string& folder, const std::string& stem, int frame) {
  char name[64];
  std::snprintf(name, sizeof name, "/%s_%04d.png", stem.c_str(), frame);
  return folder + name;
}

// The renderer's summary: the seconds of its render (its first line's "quality: S s")
// and its line of where they went.
struct Summary {
  double seconds = 0;
  std::string split;
};

Summary ReadSummary(const std::string& path) {
  std::ifstream in(path);
  Summary summary;
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find("quality: ");
    if (at != std::string::npos) summary.seconds = std::atof(line.c_str() + at + 9);
    if (line.rfind("time:", 0) == 0) summary.split = line.substr(line.find_first_not_of(' ', 5));
  }
  return summary;
}

// The frames as the renderer wrote them, written again by the image library alone: a
// thread a core, each taking the next frame, in one process.
double WriteWithImageLibrary(const std::vector<OIIO::ImageBuf>& frames, const std::string& folder,
                             unsigned threads) {
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  const Clock::time_point start = Clock::now();
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (size_t i; (i = next++) < frames.size();) {
        if (!frames[i].write(FramePath(folder, "floor", int(i)))) failed = true;
      }
    });
  }
  for (std::thread& w : workers) w.join();
  const double seconds = SecondsSince(start);
  if (failed) {
    std::fprintf(stderr, "undulor_footage_bench: the image library failed to write a frame\n");
    std::exit(1);
  }
  return seconds;
}

struct Row {
  std::string what, floor_name;
  double tool = 0, render = 0, floor = 0;  // the renderer's process, and its render alone
  std::string split;
};

std::string Table(const Settings& s, const std::vector<Row>& rows, unsigned cores) {
  std::ostringstream out;
  char line[512];
  out << "On a machine with " << cores << " cores: " << s.frames
      << " frames of the 1920x1080 test card rippled at draft quality, each time the median of "
      << s.repetitions
      << " runs in one session, each ratio the renderer's time over the floor's.\n\n";
  out << "| output | `undulor-render` | its render | the floor | floor | ratio | of its render | "
         "goal |\n";
  out << "|---|---|---|---|---|---|---|---|\n";
  for (const Row& r : rows) {
    const double ratio = r.tool / r.floor;
    std::snprintf(line, sizeof line,
                  "| %s | %.2f s | %.2f s | %s | %.2f s | %.2f | %.2f | <= %.1f: %s |\n",
                  r.what.c_str(), r.tool, r.render, r.floor_name.c_str(), r.floor, ratio,
                  r.render / r.floor, kGoal, ratio <= kGoal ? "met" : "**not met**");
    out << line;
  }
  out << "\nThe renderer's time is its whole process, from its start to its exit; its render is "
         "the time its summary gives, from the first check of its outputs to the last file "
         "closed (loading its libraries and the module takes about 0.15 s here). Where the "
         "render's time went, as its summary says:\n\n";
  for (const Row& r : rows) out << "- " << r.what << ": " << r.split << "\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--frames") {
      s.frames = std::max(1, std::atoi(argv[i + 1]));
    } else if (a == "--repetitions") {
      s.repetitions = std::max(1, std::atoi(argv[i + 1]));
    } else if (a == "--folder") {
      s.folder = argv[i + 1];
    } else if (a == "--markdown") {
      s.markdown = argv[i + 1];
    }
  }
  namespace fs = std::filesystem;
  fs::remove_all(s.folder);
  fs::create_directories(s.folder);
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  OIIO::attribute("exr_threads", 1);

  // PNG: the renderer against the image library writing its frames.
  Row png{std::to_string(s.frames) + " frames as a PNG sequence",
          "the same frames written by OpenImageIO, " + std::to_string(cores) +
              " threads in one process",
          0,
          0,
          0,
          ""};
  std::vector<double> tool, render, floor;
  std::vector<OIIO::ImageBuf> frames;
  for (int r = 0; r < s.repetitions; ++r) {
    tool.push_back(Run(Render(s, s.folder + "/tool_####.png"), s.folder + "/png.txt"));
    render.push_back(ReadSummary(s.folder + "/png.txt").seconds);
    if (frames.empty()) {
      for (int f = 0; f < s.frames; ++f) {
        OIIO::ImageBuf frame(FramePath(s.folder, "tool", f));
        if (!frame.read(0, 0, true)) {
          std::fprintf(stderr, "undulor_footage_bench: %s\n", frame.geterror().c_str());
          return 1;
        }
        frames.push_back(std::move(frame));
      }
    }
    floor.push_back(WriteWithImageLibrary(frames, s.folder, cores));
  }
  png.tool = Median(tool);
  png.render = Median(render);
  png.floor = Median(floor);
  png.split = ReadSummary(s.folder + "/png.txt").split;

  // ProRes 4444: the renderer against the ffmpeg command line encoding its frames, handed
  // over raw from a file.
  const std::string raw = s.folder + "/frames.rgba";
  {
    std::ofstream out(raw, std::ios::binary);
    std::vector<unsigned char> rgba(size_t(kWidth) * kHeight * 4);
    for (const OIIO::ImageBuf& frame : frames) {
      const int channels = frame.spec().nchannels;
      frame.get_pixels(OIIO::ROI(0, kWidth, 0, kHeight, 0, 1, 0, channels), OIIO::TypeDesc::UINT8,
                       rgba.data());
      if (channels == 3) {
        // RGB spread to RGBA in place, from the end; an opaque frame's alpha is full.
        for (size_t i = size_t(kWidth) * kHeight; i-- > 0;) {
          for (int c = 2; c >= 0; --c) rgba[i * 4 + size_t(c)] = rgba[i * 3 + size_t(c)];
          rgba[i * 4 + 3] = 255;
        }
      }
      out.write(reinterpret_cast<const char*>(rgba.data()), std::streamsize(rgba.size()));
    }
  }
  frames.clear();
  Row prores{std::to_string(s.frames) + " frames as a ProRes 4444 video",
             "the same frames encoded by the ffmpeg command line",
             0,
             0,
             0,
             ""};
  tool.clear();
  render.clear();
  floor.clear();
  const std::vector<std::string> ffmpeg = {"ffmpeg",    "-v",         "error",
                                           "-y",        "-f",         "rawvideo",
                                           "-pix_fmt",  "rgba",       "-s",
                                           "1920x1080", "-r",         "30",
                                           "-i",        raw,          "-c:v",
                                           "prores_ks", "-profile:v", "4444",
                                           "-vendor",   "apl0",       "-alpha_bits",
                                           "16",        "-pix_fmt",   "yuva444p10le",
                                           "-movflags", "+faststart", s.folder + "/ffmpeg.mov"};
  for (int r = 0; r < s.repetitions; ++r) {
    tool.push_back(Run(Render(s, s.folder + "/tool.mov"), s.folder + "/prores.txt"));
    render.push_back(ReadSummary(s.folder + "/prores.txt").seconds);
    floor.push_back(Run(ffmpeg));
  }
  prores.tool = Median(tool);
  prores.render = Median(render);
  prores.floor = Median(floor);
  prores.split = ReadSummary(s.folder + "/prores.txt").split;

  const std::string table = Table(s, {png, prores}, cores);
  std::fputs(table.c_str(), stdout);
  if (!s.markdown.empty()) std::ofstream(s.markdown) << table;
  fs::remove_all(s.folder);
  return 0;
}

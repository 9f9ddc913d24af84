// undulor_footage_bench: the renderer against the floors it is held to, each measured
// side by side in one run, a repetition of the renderer then one of its floor:
//   - a 1080p 10-second ProRes 422 HQ clip to ProRes 4444 at draft quality, and the same
//     clip to H.264, each against the ffmpeg command line's own transcode of the clip
//     with the settings the renderer writes;
//   - the peak memory of the first on a 2160p clip, against ffmpeg's;
//   - 90 frames of the 1080p test card as a PNG sequence, against the same frames written
//     by OpenImageIO on every core, the start of a process that links it included.
// The clips are made by the ffmpeg command line first. Each figure is the median of the
// repetitions, each ratio the renderer's over the floor's.
//   build/release/bin/undulor_footage_bench [--repetitions R] [--folder DIR]
//                                           [--markdown FILE]
#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imageio.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "bench/process_run.h"

namespace {

using footage_bench::Median;
using footage_bench::ProcessRun;
using footage_bench::RunProcess;

constexpr int kPngFrames = 90;

struct Settings {
  int repetitions = 3;
  std::string folder = "/tmp/undulor-footage-bench";
  std::string markdown;
  std::string self;  // this program, started with nothing to do for a process's start
};

// The demo's pulses, again every 2.5 s for `seconds`, so that every frame is rippled.
// The same pictures on both sides of a row; the PNG row's floor writes the renderer's.
std::string PulseKeys(double seconds) {
  std::string keys;
  char key[64];
  for (double t = 0; t < seconds; t += 2.5) {
    const double at[] = {0, 0.25, 0.5, 1, 1.25, 1.5, 2, 2.25};
    const int level[] = {0, 100, 0, 0, -100, 0, 0, 100};
    for (int i = 0; i < 8; ++i) {
      std::snprintf(key, sizeof key, "%s%g:%d", keys.empty() ? "" : ",", t + at[i], level[i]);
      keys += key;
    }
  }
  return keys;
}

std::vector<std::string> Ffmpeg(std::vector<std::string> args) {
  args.insert(args.begin(), {"ffmpeg", "-nostdin", "-v", "error", "-y"});
  return args;
}

// The renderer's summary: the seconds of its render (its first line's "quality: S s")
// and its lines of where they went.
struct Summary {
  double seconds = 0;
  std::string time, threads;
};

Summary ReadSummary(const std::string& path) {
  std::ifstream in(path);
  Summary summary;
  auto after = [](const std::string& line, size_t from) {
    return line.substr(line.find_first_not_of(' ', from));
  };
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find("quality: ");
    if (at != std::string::npos) summary.seconds = std::atof(line.c_str() + at + 9);
    if (line.rfind("time:", 0) == 0) summary.time = after(line, 5);
    if (line.rfind("other threads:", 0) == 0) summary.threads = after(line, 14);
  }
  return summary;
}

// One target: the renderer's runs and its floor's, and what the table says of them.
struct Row {
  std::string what;               // the first column
  std::string floor_name;         // what the floor is
  bool memory = false;            // peak memory against the floor's, else time
  bool floor_in_process = false;  // the floor's work done here, a process's start added
  double goal = 0;
  std::vector<ProcessRun> tool, floor;
  std::vector<double> floor_extra;  // seconds added to each floor run (a process's start)
  Summary summary;                  // the renderer's last
  std::string note;                 // a line on what limits it
};

double ToolValue(const Row& r) {
  std::vector<double> v;
  for (const ProcessRun& p : r.tool) v.push_back(r.memory ? p.peak_mib : p.seconds);
  return Median(v);
}

double FloorValue(const Row& r) {
  std::vector<double> v;
  for (size_t i = 0; i < r.floor.size(); ++i) {
    const double extra = i < r.floor_extra.size() ? r.floor_extra[i] : 0;
    v.push_back(r.memory ? r.floor[i].peak_mib : r.floor[i].seconds + extra);
  }
  return Median(v);
}

double CpuOf(const std::vector<ProcessRun>& runs) {
  std::vector<double> v;
  for (const ProcessRun& p : runs) v.push_back(p.cpu_seconds);
  return Median(v);
}

double WallOf(const std::vector<ProcessRun>& runs) {
  std::vector<double> v;
  for (const ProcessRun& p : runs) v.push_back(p.seconds);
  return Median(v);
}

double PeakOf(const std::vector<ProcessRun>& runs) {
  std::vector<double> v;
  for (const ProcessRun& p : runs) v.push_back(p.peak_mib);
  return Median(v);
}

// A transcode row: the renderer and ffmpeg on the same clip, alternately. The pulse is
// left constant: the effect makes its whole pass over every frame but moves no pixel, so
// that both encoders are given the same pictures (a rippled clip is other pictures, and
// costs x264 nearly twice as much to encode, whoever hands it over).
Row Transcode(const Settings& s, const std::string& what, const std::string& clip,
              const std::string& extension, const std::vector<std::string>& codec, bool memory,
              double goal) {
  Row row;
  row.what = what;
  row.floor_name = "the ffmpeg command line's transcode of the clip";
  row.memory = memory;
  row.goal = goal;
  const std::string log = s.folder + "/render.txt", err = s.folder + "/err.txt";
  std::vector<std::string> ffmpeg = {"-i", clip};
  ffmpeg.insert(ffmpeg.end(), codec.begin(), codec.end());
  ffmpeg.push_back(s.folder + "/ffmpeg." + extension);
  for (int r = 0; r < s.repetitions; ++r) {
    row.tool.push_back(RunProcess(
        {UNDULOR_RENDER_PATH, clip, "--quality", "draft", "-o", s.folder + "/tool." + extension},
        log, err));
    row.summary = ReadSummary(log);
    row.floor.push_back(RunProcess(Ffmpeg(ffmpeg), "/dev/null", err));
  }
  return row;
}

// This process's processor time so far, all its threads.
double ProcessorSeconds() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::string FramePath(const std::string& folder, const std::string& stem, int frame) {
  char name[64];
  std::snprintf(name, sizeof name, "/%s_%04d.png", stem.c_str(), frame);
  return folder + name;
}

// The frames as the renderer wrote them, written again by the image library alone with
// its settings as the renderer leaves them: a thread a core, each taking the next frame,
// in this process.
double WriteWithImageLibrary(const std::vector<OIIO::ImageBuf>& frames, const std::string& folder,
                             unsigned threads) {
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (size_t i; (i = next++) < frames.size();) {
        if (!frames[i].write(FramePath(folder, "floor", int(i)))) failed = true;
      }
    });
  }
  for (std::thread& w : workers) w.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (failed) {
    std::fprintf(stderr, "undulor_footage_bench: the image library failed to write a frame\n");
    std::exit(1);
  }
  return seconds;
}

Row PngSequence(const Settings& s, unsigned cores) {
  Row row;
  row.what = std::to_string(kPngFrames) + " frames of the 1080p test card as PNG, draft";
  row.floor_name = "the same frames written by OpenImageIO on " + std::to_string(cores) +
                   " threads, and the start of a process that links it";
  row.goal = 1.25;
  row.floor_in_process = true;
  const std::string log = s.folder + "/render.txt", err = s.folder + "/err.txt";
  std::vector<OIIO::ImageBuf> frames;
  for (int r = 0; r < s.repetitions; ++r) {
    row.tool.push_back(RunProcess({UNDULOR_RENDER_PATH, "--demo=1920x1080", "--quality", "draft",
                                   "--frames", "0-" + std::to_string(kPngFrames - 1), "--pulse",
                                   PulseKeys(3), "-o", s.folder + "/tool_####.png"},
                                  log, err));
    row.summary = ReadSummary(log);
    if (frames.empty()) {
      for (int f = 0; f < kPngFrames; ++f) {
        OIIO::ImageBuf frame(FramePath(s.folder, "tool", f));
        if (!frame.read(0, 0, true)) {
          std::fprintf(stderr, "undulor_footage_bench: %s\n", frame.geterror().c_str());
          std::exit(1);
        }
        frames.push_back(std::move(frame));
      }
    }
    // A process that links the image library, started with nothing to do: its start is
    // the floor's as much as the renderer's is its own.
    const ProcessRun start = RunProcess({s.self, "--start-only"}, "/dev/null", err);
    ProcessRun writes;
    const double cpu_before = ProcessorSeconds();
    writes.seconds = WriteWithImageLibrary(frames, s.folder, cores);
    writes.cpu_seconds = ProcessorSeconds() - cpu_before;
    row.floor.push_back(writes);
    row.floor_extra.push_back(start.seconds);
  }
  return row;
}

std::string LoadAverage() {
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) < 1) return "unknown";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", load[0]);
  return text;
}

std::string Table(const Settings& s, const std::vector<Row>& rows, unsigned cores,
                  const std::string& load_before, const std::string& load_after) {
  std::ostringstream out;
  char line[1024];
  out << "On a machine with " << cores << " cores (load average " << load_before
      << " before the run, " << load_after
      << " after: other programs share them), each figure the median of " << s.repetitions
      << " runs, the renderer's and its floor's taken in turn; each ratio the renderer's over "
         "the floor's.\n\n";
  out << "| target | `undulor-render` | the floor | floor | ratio | goal |\n";
  out << "|---|---|---|---|---|---|\n";
  for (const Row& r : rows) {
    const double tool = ToolValue(r), floor = FloorValue(r), ratio = tool / floor;
    const char* unit = r.memory ? "MiB" : "s";
    std::snprintf(line, sizeof line, "| %s | %.*f %s | %s | %.*f %s | %.2f | <= %g: %s |\n",
                  r.what.c_str(), r.memory ? 0 : 2, tool, unit, r.floor_name.c_str(),
                  r.memory ? 0 : 2, floor, unit, ratio, r.goal,
                  ratio <= r.goal ? "met" : "**not met**");
    out << line;
  }
  out << "\nWhat limits each, from the same runs: the processor time of each side (all its "
         "threads), the cores it kept busy on average, and where the renderer's render went, "
         "as its summary says.\n\n";
  for (const Row& r : rows) out << "- " << r.what << ": " << r.note << "\n";
  return out.str();
}

// The line under the table: what each side spent, and where the renderer's time went.
std::string Note(const Row& r, const std::string& floor_name) {
  char text[1024];
  const double tool_cpu = CpuOf(r.tool), tool_wall = WallOf(r.tool);
  if (r.memory) {
    std::snprintf(text, sizeof text,
                  "the renderer %.0f MiB at its peak, in %.2f s; ffmpeg %.0f MiB, in %.2f s. "
                  "Its render: %s; %s",
                  PeakOf(r.tool), tool_wall, PeakOf(r.floor), WallOf(r.floor),
                  r.summary.time.c_str(), r.summary.threads.c_str());
    return text;
  }
  if (!r.floor_in_process) {
    const double floor_cpu = CpuOf(r.floor), floor_wall = WallOf(r.floor);
    std::snprintf(text, sizeof text,
                  "the renderer %.1f s of processor time (%.1f cores busy), %s %.1f s (%.1f "
                  "cores), %.2f times as much. Its render, %.2f s of its %.2f s: %s; %s",
                  tool_cpu, tool_cpu / tool_wall, floor_name.c_str(), floor_cpu,
                  floor_cpu / floor_wall, tool_cpu / floor_cpu, r.summary.seconds, tool_wall,
                  r.summary.time.c_str(), r.summary.threads.c_str());
    return text;
  }
  std::vector<double> writes, starts;
  for (size_t i = 0; i < r.floor.size(); ++i) {
    writes.push_back(r.floor[i].seconds);
    starts.push_back(r.floor_extra[i]);
  }
  std::snprintf(text, sizeof text,
                "the renderer %.1f s of processor time (%.1f cores busy), the floor's writes "
                "%.1f s, %.2f times as much. The writes took %.2f s and a process's start "
                "%.2f s; the renderer's render alone took %.2f s, %.2f times the writes. Its "
                "render: %s; %s",
                tool_cpu, tool_cpu / tool_wall, CpuOf(r.floor), tool_cpu / CpuOf(r.floor),
                Median(writes), Median(starts), r.summary.seconds,
                r.summary.seconds / Median(writes), r.summary.time.c_str(),
                r.summary.threads.c_str());
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  s.self = argv[0];
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--start-only") return 0;  // a process's start, measured by the PNG row
    if (i + 1 >= argc) break;
    if (a == "--repetitions") {
      s.repetitions = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--folder") {
      s.folder = argv[++i];
    } else if (a == "--markdown") {
      s.markdown = argv[++i];
    }
  }
  namespace fs = std::filesystem;
  fs::remove_all(s.folder);
  fs::create_directories(s.folder);
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  OIIO::attribute("exr_threads", 1);
  const std::string load_before = LoadAverage();

  // The clips: ProRes 422 HQ of ffmpeg's moving test pattern, 10 s at 1080p and 2 s at
  // 2160p, 25 frames a second.
  const std::string hd = s.folder + "/hq-1080p.mov", uhd = s.folder + "/hq-2160p.mov";
  const std::string err = s.folder + "/err.txt";
  for (const auto& [clip, size, seconds] :
       {std::tuple<std::string, const char*, const char*>{hd, "1920x1080", "10"},
        {uhd, "3840x2160", "2"}}) {
    RunProcess(
        Ffmpeg({"-f", "lavfi", "-i", std::string("testsrc2=s=") + size + ":r=25:d=" + seconds,
                "-c:v", "prores_ks", "-profile:v", "hq", "-pix_fmt", "yuv422p10le", clip}),
        "/dev/null", err);
  }
  // As the renderer writes them (video_writer.cpp).
  const std::vector<std::string> prores = {"-c:v",     "prores_ks",    "-profile:v",  "4444",
                                           "-vendor",  "apl0",         "-alpha_bits", "16",
                                           "-pix_fmt", "yuva444p10le", "-movflags",   "+faststart"};
  const std::vector<std::string> h264 = {"-c:v", "libx264",  "-preset", "medium",    "-crf",
                                         "18",   "-pix_fmt", "yuv420p", "-movflags", "+faststart"};

  std::vector<Row> rows;
  rows.push_back(Transcode(s, "1080p 10 s ProRes 422 HQ to ProRes 4444, draft", hd, "mov", prores,
                           false, 1.3));
  rows.back().note = Note(rows.back(), "ffmpeg");
  rows.push_back(Transcode(s, "the same clip to H.264", hd, "mp4", h264, false, 1.3));
  rows.back().note = Note(rows.back(), "ffmpeg");
  rows.push_back(Transcode(s, "peak memory, 2160p 2 s ProRes 422 HQ to ProRes 4444, draft", uhd,
                           "mov", prores, true, 1.5));
  rows.back().note = Note(rows.back(), "ffmpeg");
  rows.push_back(PngSequence(s, cores));
  rows.back().note = Note(rows.back(), "");

  const std::string table = Table(s, rows, cores, load_before, LoadAverage());
  std::fputs(table.c_str(), stdout);
  if (!s.markdown.empty()) std::ofstream(s.markdown) << table;
  fs::remove_all(s.folder);
  return 0;
}

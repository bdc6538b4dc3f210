// glimt-capture: runs the whole program on the capture machine, headless, deterministic and as
// fast as the processor allows; writes its refreshes as PNG files, its sound as WAV and its
// events as JSON Lines, and answers the sound menu from a script.
#include <getopt.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "machine/capture/capture_machine.h"
#include "machine/capture/menu_script.h"
#include "shell/module_image.h"
#include "shell/program.h"
#include "capture/event_log.h"
#include "capture/frame_writer.h"
#include "capture/progress.h"
#include "capture/stop_signals.h"
#include "capture/video_writer.h"
#include "capture/wav_writer.h"

namespace {

const char kUsage[] =
    "usage: glimt-capture [options] [-- program arguments]\n"
    "  --sound auto|manual|none  how the scripted keys answer the sound menu (default auto)\n"
    "  --menu-seconds S          let the menu run untouched for S emulated seconds first\n"
    "  --frames DIR              write every refresh as DIR/000000.png, DIR/000001.png, ...\n"
    "  --video FILE.mp4|FILE.mkv write the run as a video: H.264/AAC, or lossless FFV1/FLAC\n"
    "  --size WxH|native         the video's 4:3 picture size (default 1440x1080)\n"
    "  --wav FILE                write the sound output as 16-bit PCM WAV\n"
    "  --log FILE                write the event log as JSON Lines\n"
    "  --esc-at SECONDS          press and hold Esc from that emulated time on\n"
    "  --scene N                 start the show at scene N (1..6)\n"
    "  --stats                   print frames, emulated seconds and processor time per scene\n"
    "  --quiet                   no progress line and no summary\n"
    "  --write-module FILE       write the built-in song to FILE and exit\n"
    "  --help, --version         print this help, or the version, and exit\n"
    "Options take their value as --option VALUE or --option=VALUE; after --, the program's own\n"
    "command line (for example -- /R).\n";

struct Options {
  std::string sound = "auto";
  double menu_seconds = 0;
  std::string frames_dir, wav_path, log_path, module_path, video_path;
  VideoSize video_size;
  bool quiet = false;
  double esc_at = -1;
  int scene = 1;
  bool stats = false;
  std::vector<std::string> program_arguments;
};

bool ParseNumber(const char* text, double& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtod(text, &end);
  return errno == 0 && end != text && *end == '\0' && std::isfinite(value) && value >= 0;
}

// The options, GNU style: `--sound none` and `--sound=none` alike, and `--` ends them.
enum OptionId { kSound = 256, kMenuSeconds, kFrames, kVideo, kSize, kWav, kLog, kEscAt, kScene,
                kStats, kQuiet, kWriteModule, kHelp, kVersion };
const option kLongOptions[] = {
    {"sound", required_argument, nullptr, kSound},
    {"menu-seconds", required_argument, nullptr, kMenuSeconds},
    {"frames", required_argument, nullptr, kFrames},
    {"video", required_argument, nullptr, kVideo},
    {"size", required_argument, nullptr, kSize},
    {"wav", required_argument, nullptr, kWav},
    {"log", required_argument, nullptr, kLog},
    {"esc-at", required_argument, nullptr, kEscAt},
    {"scene", required_argument, nullptr, kScene},
    {"stats", no_argument, nullptr, kStats},
    {"quiet", no_argument, nullptr, kQuiet},
    {"write-module", required_argument, nullptr, kWriteModule},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// Returns false with a message on standard error for a bad command line.
bool ParseOptions(int argc, char** argv, Options& o) {
  opterr = 0;  // our own messages, in our own words
  optind = 1;
  int id;
  // "+": stop at the first operand, so nothing after the options is reordered.
  while ((id = getopt_long(argc, argv, "+:h", kLongOptions, nullptr)) != -1) {
    const char* v = optarg;
    const char* name = optind > 0 && optind <= argc ? argv[optind - 1] : "";
    double number = 0;
    switch (id) {
      case kSound:
        o.sound = v;
        if (o.sound != "auto" && o.sound != "manual" && o.sound != "none") {
          std::fprintf(stderr, "glimt-capture: --sound takes auto, manual or none, not '%s'\n", v);
          return false;
        }
        break;
      case kMenuSeconds:
      case kEscAt:
        if (!ParseNumber(v, number)) {
          std::fprintf(stderr, "glimt-capture: %s takes a number of seconds, not '%s'\n",
                       id == kEscAt ? "--esc-at" : "--menu-seconds", v);
          return false;
        }
        (id == kEscAt ? o.esc_at : o.menu_seconds) = number;
        break;
      case kScene:
        if (!ParseNumber(v, number) || number < 1 || number > 6 || number != std::floor(number)) {
          std::fprintf(stderr, "glimt-capture: --scene takes 1 to 6, not '%s'\n", v);
          return false;
        }
        o.scene = int(number);
        break;
      case kFrames: o.frames_dir = v; break;
      case kWav: o.wav_path = v; break;
      case kLog: o.log_path = v; break;
      case kWriteModule: o.module_path = v; break;
      case kVideo: o.video_path = v; break;
      case kSize: {
        std::string error;
        if (!ParseVideoSize(v, o.video_size, error)) {
          std::fprintf(stderr, "glimt-capture: %s\n", error.c_str());
          return false;
        }
        break;
      }
      case kStats: o.stats = true; break;
      case kQuiet: o.quiet = true; break;
      case kHelp:
      case 'h':
        std::fputs(kUsage, stdout);
        std::exit(0);
      case kVersion:
        std::puts("glimt-capture (glimt " GLIMT_VERSION ")");
        std::exit(0);
      case ':':
        std::fprintf(stderr, "glimt-capture: %s needs a value\n", name);
        return false;
      default: {
        // The option as typed, without a value given with "=".
        std::string typed = name;
        if (optopt == 0 || optopt >= kSound) typed = typed.substr(0, typed.find('='));
        else typed = std::string("-") + char(optopt);
        std::fprintf(stderr, "glimt-capture: unknown option '%s'\n%s", typed.c_str(), kUsage);
        return false;
      }
    }
  }
  if (optind < argc && std::strcmp(argv[optind - 1], "--") != 0) {
    std::fprintf(stderr, "glimt-capture: unknown option '%s'\n%s", argv[optind], kUsage);
    return false;
  }
  o.program_arguments.assign(argv + optind, argv + argc);
  return true;
}

// Threads for writing files beside the emulation: a few, leaving the rest of the machine alone.
int WriterThreads() { return int(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u)); }

// The emulation's own processor time: the writer threads are not counted.
double ProcessorSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct SceneStats {
  uint64_t frames = 0;
  double start = 0, end = 0;
  std::vector<double> cpu;
  double copy = 0;  // processor seconds of one 64000-byte frame copy, timed as the scene began
};

// The processor time of one copy of a 64000-byte frame on this host, now: the median of a few
// batches. Times in these copies compare across hosts and loads better than milliseconds do.
double FrameCopySeconds() {
  // Source and destination 65536 bytes apart, as the scene heap lays frames out (copies between
  // buffers 16 bytes apart modulo 4096 run many times slower on some processors).
  static std::vector<uint8_t> buffers(2 * 65536, 1);
  constexpr int kBatches = 9, kCopies = 64;
  std::vector<double> batches;
  for (int b = 0; b < kBatches; ++b) {
    double start = ProcessorSeconds();
    for (int i = 0; i < kCopies; ++i) {
      std::memcpy(buffers.data() + 65536, buffers.data(), 64000);
      asm volatile("" : : "r"(buffers.data()) : "memory");  // every copy is made
    }
    batches.push_back((ProcessorSeconds() - start) / kCopies);
  }
  std::nth_element(batches.begin(), batches.begin() + kBatches / 2, batches.end());
  return batches[kBatches / 2];
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv) {
  // Ctrl+C and SIGTERM hold Esc: the program shuts down and every output is closed whole.
  static std::atomic<bool> stop_requested{false};
  CatchStopSignals(stop_requested);
  Options o;
  if (!ParseOptions(argc, argv, o)) return 2;

  if (!o.module_path.empty()) {
    FILE* f = std::fopen(o.module_path.c_str(), "wb");
    bool ok = f && std::fwrite(ModuleImage, 1, kModuleImageSize, f) == kModuleImageSize;
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok) {
      std::fprintf(stderr, "glimt-capture: cannot write %s: %s\n", o.module_path.c_str(), std::strerror(errno));
      return 1;
    }
    return 0;
  }
  std::unique_ptr<VideoWriter> video;
  if (!o.video_path.empty()) {
    video = std::make_unique<VideoWriter>();
    std::string error;
    if (!video->Open(o.video_path, o.video_size, error)) {
      std::fprintf(stderr, "glimt-capture: %s\n", error.c_str());
      return 2;
    }
  }
  if ((video || !o.wav_path.empty()) && o.sound == "none")
    std::fputs("glimt-capture: --sound none answers the menu NO SOUND: the sound track will be silent\n", stderr);
  if (!o.frames_dir.empty() && ::mkdir(o.frames_dir.c_str(), 0777) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "glimt-capture: cannot create %s: %s\n", o.frames_dir.c_str(), std::strerror(errno));
    return 2;
  }

  pc::CaptureOptions capture;
  capture.stop_requested = &stop_requested;
  Progress progress(!o.quiet && (video || !o.frames_dir.empty() || !o.wav_path.empty()),
                    o.esc_at >= 0 ? o.esc_at : o.menu_seconds + ShowSeconds(o.scene));
  std::ofstream log_file;
  if (!o.log_path.empty()) {
    log_file.open(o.log_path, std::ios::trunc);
    if (!log_file) {
      std::fprintf(stderr, "glimt-capture: cannot write %s: %s\n", o.log_path.c_str(), std::strerror(errno));
      return 2;
    }
  }
  WavWriter wav;
  if (!o.wav_path.empty() && !wav.Open(o.wav_path)) {
    std::fprintf(stderr, "glimt-capture: cannot write %s: %s\n", o.wav_path.c_str(), std::strerror(errno));
    return 2;
  }

  // Statistics: processor time per refresh, without the time spent writing files.
  std::map<int, SceneStats> stats;
  int scene = 0;
  double last_mark = ProcessorSeconds(), io_seconds = 0;
  bool write_failed = false;
  std::unique_ptr<FramePool> frames;
  if (!o.frames_dir.empty())
    frames = std::make_unique<FramePool>(o.frames_dir, WriterThreads(), 16);

  capture.on_event = [&](const pc::CaptureEvent& event) {
    if (event.kind == pc::CaptureEvent::Kind::Console) {  // the console's lines, clear of the progress
      progress.Clear();
      std::printf("%s\n", event.text.c_str());
      std::fflush(stdout);  // a line that was shown is never lost, however the run ends
    }
    double io_start = ProcessorSeconds();
    if (log_file) log_file << EventJson(event) << '\n' << std::flush;  // whole lines, always
    io_seconds += ProcessorSeconds() - io_start;
    if (event.kind == pc::CaptureEvent::Kind::SceneStarted) {
      scene = event.scene;
      stats[scene].start = event.t;
      stats[scene].copy = FrameCopySeconds();
      last_mark = ProcessorSeconds();
      io_seconds = 0;
    } else if (event.kind == pc::CaptureEvent::Kind::SceneEnded) {
      stats[scene].end = event.t;
      scene = 0;
    }
  };
  capture.on_refresh = [&](const pc::Picture& picture, uint64_t index) {
    double now = ProcessorSeconds();
    if (scene > 0) {
      stats[scene].frames++;
      stats[scene].cpu.push_back(now - last_mark - io_seconds);
    }
    if (frames) frames->Add(picture, index);  // after a failure it drops them; Finish says why
    if (video) video->AddPicture(picture, index);
    progress.Update(double(index + 1) / pc::kRefreshRate, index + 1);
    last_mark = ProcessorSeconds();
    io_seconds = 0;
  };
  pc::CaptureBackend* backend_ptr = nullptr;
  if (!o.wav_path.empty() || video)
    capture.on_sound = [&](const float* frames, std::size_t count, uint32_t rate, int channels) {
      double io_start = ProcessorSeconds();
      wav.Write(frames, count, rate, channels);
      if (video) video->AddSound(frames, count, rate, channels, backend_ptr->SoundStartTime());
      io_seconds += ProcessorSeconds() - io_start;
    };

  // The scripted answer to the menu.
  pc::MenuScript menu(o.sound, o.menu_seconds);
  capture.on_poll = [&](double now) { menu.Poll(*backend_ptr, now); };
  capture.hold_escape_at = o.esc_at;

  pc::CaptureBackend backend(capture);
  backend_ptr = &backend;
  int code = pc::RunCaptured(backend, [&] { return RunProgram(o.program_arguments, o.scene); });

  if (frames) {
    std::string error;
    if (!frames->Finish(error)) {
      std::fprintf(stderr, "glimt-capture: %s\n", error.c_str());
      write_failed = true;
    }
  }
  progress.Clear();
  std::vector<WrittenFile> written;
  if (video) {
    VideoSummary summary;
    std::string error;
    if (video->Finish(summary, error)) {
      written.push_back({o.video_path, FormatBytes(summary.bytes)});
    } else {
      std::fprintf(stderr, "glimt-capture: %s\n", error.c_str());
      write_failed = true;
    }
  }
  if (!wav.Close()) {
    std::fprintf(stderr, "glimt-capture: cannot write %s\n", o.wav_path.c_str());
    write_failed = true;
  }
  if (log_file) {
    log_file.close();
    if (!log_file) write_failed = true;
  }
  if (!o.wav_path.empty() && !write_failed) {
    struct stat st;
    written.push_back({o.wav_path, ::stat(o.wav_path.c_str(), &st) == 0 ? FormatBytes(uint64_t(st.st_size)) : "?"});
  }
  if (frames && !write_failed)
    written.push_back({o.frames_dir, std::to_string(backend.RefreshCount()) + " PNG files"});
  if (!o.quiet && !written.empty())
    std::fprintf(stderr, "%s\n", SummaryLine(written, double(backend.RefreshCount()) / pc::kRefreshRate,
                                             backend.RefreshCount(), progress.WallSeconds()).c_str());
  if (o.stats) {
    // Also in frame copies timed as each scene began, which vary less with the host's load.
    std::fprintf(stderr, "scene  frames  emulated s  cpu/frame median ms  p99 ms  median copies  p99 copies\n");
    for (auto& [n, s] : stats) {
      double median = Percentile(s.cpu, 0.5), p99 = Percentile(s.cpu, 0.99);
      std::fprintf(stderr, "%5d  %6llu  %10.2f  %20.3f  %6.3f  %13.0f  %10.0f\n", n,
                   static_cast<unsigned long long>(s.frames), s.end - s.start, median * 1e3, p99 * 1e3,
                   median / s.copy, p99 / s.copy);
    }
  }
  if (write_failed) return code == 0 ? 1 : code;
  return code;
}

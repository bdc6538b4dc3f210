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

#include "hosts/capture/capture_machine.h"
#include "hosts/capture/menu_script.h"
#include "pc/pc.h"
#include "pc/standard_streams.h"
#include "shell/module_image.h"
#include "shell/program.h"
#include "programs/glimt-capture/event_log.h"
#include "programs/glimt-capture/frame_writer.h"
#include "programs/glimt-capture/output_file.h"
#include "programs/glimt-capture/progress.h"
#include "programs/glimt-capture/still_picture.h"
#include "programs/glimt-capture/stop_signals.h"
#include "programs/glimt-capture/video_writer.h"
#include "programs/glimt-capture/wav_writer.h"
#ifdef _WIN32
#include "pc/wide_names.h"
#endif

namespace {

const char kUsage[] =
    "usage: glimt-capture [options] [-- program arguments]\n"
    "  --sound auto|manual|none  how the scripted keys answer the sound menu (default auto)\n"
    "  --menu-seconds S          let the menu run untouched for S emulated seconds first\n"
    "  --frames DIR              write every refresh as DIR/000000.png, DIR/000001.png, ...\n"
    "  --video FILE              write the run as a video: FILE.mp4 (H.264/AAC), FILE.webm\n"
    "                            (VP9 or AV1/Opus) or FILE.mkv (lossless FFV1/FLAC)\n"
    "  --size WxH|native         the video's 4:3 picture size (default 1440x1080)\n"
    "  --fps R                   the video's frames a second, e.g. 60, 50, 30 or 30000/1001\n"
    "                            (default the refresh rate, 70.086)\n"
    "  --quality Q               0 (best) to 51 (smallest) as x264's crf (default 20 for\n"
    "                            .mp4, 34 for .webm; .mkv is lossless)\n"
    "  --preset fast|small       speed or size (default fast; .webm: fast VP9, small AV1)\n"
    "  --wav FILE                write the sound output as 16-bit PCM WAV\n"
    "  --still FILE.png          write the refresh shown at --still-at SECONDS (default 0)\n"
    "  --still-size WxH|native   its size: the screen at 4:3, letterboxed (default 1200x630)\n"
    "  --log FILE                write the event log as JSON Lines\n"
    "  --esc-at SECONDS          press and hold Esc from that emulated time on\n"
    "  --scene N                 start the show at scene N (1..6)\n"
    "  --stats                   print frames, emulated seconds and processor time per scene,\n"
    "                            also as multiples of a 64000-byte frame copy\n"
    "  --quiet                   no progress line and no summary\n"
    "  --write-module FILE       write the built-in song to FILE and exit\n"
    "  --help, --version         print this help, or the version, and exit\n"
    "Options take their value as --option VALUE or --option=VALUE; after --, the program's own\n"
    "command line (for example -- /R).\n";

struct Options {
  std::string sound = "auto";
  double menu_seconds = 0;
  std::string frames_dir, wav_path, log_path, module_path, video_path, still_path;
  VideoOptions video;
  const char* video_only = nullptr;  // a video option given, for the message without --video
  StillSize still_size;
  double still_at = 0;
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
enum OptionId { kSound = 256, kMenuSeconds, kFrames, kVideo, kSize, kFps, kQuality, kPreset, kWav,
                kLog, kEscAt, kScene, kStats, kQuiet, kWriteModule, kHelp, kVersion, kStill, kStillAt,
                kStillSize };
const option kLongOptions[] = {
    {"sound", required_argument, nullptr, kSound},
    {"menu-seconds", required_argument, nullptr, kMenuSeconds},
    {"frames", required_argument, nullptr, kFrames},
    {"video", required_argument, nullptr, kVideo},
    {"size", required_argument, nullptr, kSize},
    {"fps", required_argument, nullptr, kFps},
    {"quality", required_argument, nullptr, kQuality},
    {"preset", required_argument, nullptr, kPreset},
    {"wav", required_argument, nullptr, kWav},
    {"still", required_argument, nullptr, kStill},
    {"still-at", required_argument, nullptr, kStillAt},
    {"still-size", required_argument, nullptr, kStillSize},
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

const char* OptionName(int id) {
  for (const option& o : kLongOptions)
    if (o.val == id) return o.name;
  return "?";
}

std::string& OutputPath(Options& o, int id) {
  switch (id) {
    case kFrames: return o.frames_dir;
    case kWav: return o.wav_path;
    case kLog: return o.log_path;
    case kWriteModule: return o.module_path;
    case kStill: return o.still_path;
    default: return o.video_path;
  }
}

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
      case kStillAt:
        if (!ParseNumber(v, number)) {
          std::fprintf(stderr, "glimt-capture: %s takes a number of seconds, not '%s'\n",
                       id == kEscAt ? "--esc-at" : id == kStillAt ? "--still-at" : "--menu-seconds", v);
          return false;
        }
        (id == kEscAt ? o.esc_at : id == kStillAt ? o.still_at : o.menu_seconds) = number;
        break;
      case kScene:
        if (!ParseNumber(v, number) || number < 1 || number > 6 || number != std::floor(number)) {
          std::fprintf(stderr, "glimt-capture: --scene takes 1 to 6, not '%s'\n", v);
          return false;
        }
        o.scene = int(number);
        break;
      case kFrames:
      case kWav:
      case kLog:
      case kWriteModule:
      case kVideo:
      case kStill:
        // An empty name would be no output at all, and the run would write nothing.
        if (*v == '\0') {
          std::fprintf(stderr, "glimt-capture: --%s needs a %s, not ''\n", OptionName(id),
                       id == kFrames ? "directory" : "file name");
          return false;
        }
        OutputPath(o, id) = v;
        break;
      case kStillSize: {
        std::string error;
        if (!ParseStillSize(v, o.still_size, error)) {
          std::fprintf(stderr, "glimt-capture: %s\n", error.c_str());
          return false;
        }
        break;
      }
      case kSize:
      case kFps:
      case kQuality:
      case kPreset: {
        std::string error;
        const bool ok = id == kSize      ? ParseVideoSize(v, o.video.size, error)
                        : id == kFps     ? ParseFrameRate(v, o.video.rate, error)
                        : id == kQuality ? ParseQuality(v, o.video.quality, error)
                                         : ParsePreset(v, o.video.preset, error);
        if (!ok) {
          std::fprintf(stderr, "glimt-capture: %s\n", error.c_str());
          return false;
        }
        o.video_only = id == kSize ? "--size" : id == kFps ? "--fps" : id == kQuality ? "--quality" : "--preset";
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
  if (o.video_only && o.video_path.empty()) {
    std::fprintf(stderr, "glimt-capture: %s is for --video, which is not given\n", o.video_only);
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
  std::vector<double> copy;  // a frame copy's time, taken every so many refreshes
};

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

// Every output is checked before anything is touched: one line and exit code 2 for the first
// that cannot be written.
bool CheckOutputs(const Options& o, std::string& error) {
  if (!o.module_path.empty()) return CheckOutputPath("--write-module", o.module_path, OutputKind::kSeekable, error);
  if (!o.video_path.empty() && !VideoWriter::Check(o.video_path, o.video, error)) return false;
  if (!o.video_path.empty() && !CheckOutputPath("--video", o.video_path, VideoOutputKind(o.video_path), error))
    return false;
  if (!o.wav_path.empty() && !CheckOutputPath("--wav", o.wav_path, OutputKind::kSeekable, error)) return false;
  if (!o.still_path.empty() && !CheckOutputPath("--still", o.still_path, OutputKind::kSeekable, error))
    return false;
  if (!o.log_path.empty() && !CheckOutputPath("--log", o.log_path, OutputKind::kStream, error)) return false;
  if (!o.frames_dir.empty() && !CheckFramesDirectory(o.frames_dir, error)) return false;
  return true;
}

// --write-module: the built-in song as a file, renamed into place when whole.
int WriteModule(const std::string& path) {
  std::string error;
  if (WriteWholeFile(path, ModuleImage, kModuleImageSize, error)) return 0;
  std::fprintf(stderr, "glimt-capture: %s\n", error.c_str());
  return 1;
}

// The log's lines, each written whole as it happens; the first failure is kept for the end.
struct LogOutput {
  OutputFile file;
  int error_number = 0;
  void Write(const std::string& line) {
    if (file.IsOpen() && error_number == 0 && !file.Write(line.data(), line.size())) error_number = errno;
  }
};

// Processor seconds for one copy of a 64000-byte frame, the program's CopyScreen, timed as a
// short batch now. Timed all through a run, beside the scenes, it lets their figures be read
// as multiples of it, which the host's load and speed change far less than absolute times.
// Source and destination lie 64 KB apart, as the scene heap lays frames out.
class FrameCopyTimer {
 public:
  FrameCopyTimer() : memory_(2 * kApart, 0x5A) {}
  double Time() {
    uint8_t* from = memory_.data();
    uint8_t* to = memory_.data() + kApart;
    const double start = ProcessorSeconds();
    for (int i = 0; i < kCopies; ++i) {
      std::memcpy(to, from, kFrame);
      asm volatile("" : : "r"(to), "r"(from) : "memory");  // every copy is made
    }
    return (ProcessorSeconds() - start) / kCopies;
  }

 private:
  static constexpr std::size_t kFrame = 64000, kApart = 65536;
  static constexpr int kCopies = 20;
  std::vector<uint8_t> memory_;
};

}  // namespace

int main(int argc, char** argv) {
  pc::OpenClosedStandardStreams();
#ifdef _WIN32
  pc::Utf8Arguments utf8;  // file names in any language
  argc = utf8.argc();
  argv = utf8.argv();
#endif
  // Stop signals hold Esc: the program shuts down and every output is closed whole.
  static std::atomic<bool> stop_requested{false};
  CatchStopSignals(stop_requested);
  Options o;
  if (!ParseOptions(argc, argv, o)) return 2;
  std::string error;
  if (!CheckOutputs(o, error)) {
    std::fprintf(stderr, "glimt-capture: %s\n", error.c_str());
    return 2;
  }
  if (!o.module_path.empty()) return WriteModule(o.module_path);

  // The files, under their temporary names until the run is over.
  std::unique_ptr<VideoWriter> video;
  if (!o.video_path.empty()) {
    video = std::make_unique<VideoWriter>();
    if (!video->Open(o.video_path, o.video, error, &stop_requested)) {
      std::fprintf(stderr, "glimt-capture: %s\n", error.c_str());
      return 2;
    }
  }
  LogOutput log;
  if (!o.log_path.empty() && !log.file.Create(o.log_path, OutputKind::kStream, error, &stop_requested)) {
    std::fprintf(stderr, "glimt-capture: %s\n", error.c_str());
    return 2;
  }
  WavWriter wav;
  if (!o.wav_path.empty() && !wav.Open(o.wav_path, error)) {
    std::fprintf(stderr, "glimt-capture: %s\n", error.c_str());
    return 2;
  }
  if (!o.frames_dir.empty() && !PrepareFramesDirectory(o.frames_dir, error)) {
    std::fprintf(stderr, "glimt-capture: %s\n", error.c_str());
    return 2;
  }
  if ((video || !o.wav_path.empty()) && o.sound == "none")
    std::fputs("glimt-capture: --sound none answers the menu NO SOUND: the sound track will be silent\n", stderr);

  pc::CaptureOptions capture;
  capture.stop_requested = &stop_requested;
  Progress progress(!o.quiet && (video || !o.frames_dir.empty() || !o.wav_path.empty()),
                    o.esc_at >= 0 ? o.esc_at : o.menu_seconds + ShowSeconds(o.scene));

  // Statistics: processor time per refresh, without the time spent writing files.
  std::map<int, SceneStats> stats;
  FrameCopyTimer copy_timer;
  constexpr uint64_t kCopyTimingEvery = 35;  // refreshes: twice an emulated second
  int scene = 0;
  double last_mark = ProcessorSeconds(), io_seconds = 0;
  bool write_failed = false, still_written = false;
  std::unique_ptr<FramePool> frames;
  if (!o.frames_dir.empty())
    frames = std::make_unique<FramePool>(o.frames_dir, WriterThreads(), 16);

  bool stdout_closed = false;
  capture.on_event = [&](const pc::CaptureEvent& event) {
    if (event.kind == pc::CaptureEvent::Kind::Console && !stdout_closed) {  // clear of the progress
      progress.Clear();
      std::printf("%s\n", event.text.c_str());
      // A line that was shown is never lost, however the run ends. Nobody reading any more
      // (the pipe closed) is a stop, as Ctrl+C is.
      if (std::fflush(stdout) != 0 && errno == EPIPE) stdout_closed = true, stop_requested = true;
    }
    double io_start = ProcessorSeconds();
    log.Write(EventJson(event) + '\n');  // whole lines, always
    io_seconds += ProcessorSeconds() - io_start;
    if (event.kind == pc::CaptureEvent::Kind::SceneStarted) {
      scene = event.scene;
      stats[scene].start = event.t;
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
      if (o.stats && stats[scene].frames % kCopyTimingEvery == 1) stats[scene].copy.push_back(copy_timer.Time());
    }
    if (frames) frames->Add(picture, index);  // after a failure it drops them; Finish says why
    if (video) video->AddPicture(picture, index);
    // The refresh on screen at --still-at: the first to end after it.
    if (!o.still_path.empty() && !still_written && double(index + 1) / pc::kRefreshRate > o.still_at) {
      still_written = true;
      std::string error;
      if (!WriteStillPicture(o.still_path, picture, o.still_size, error)) {
        std::fprintf(stderr, "glimt-capture: %s\n", error.c_str());
        write_failed = true;
      }
    }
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
  capture.on_poll = [&](double now) {
    // A second stop signal ends the program here and now; the files are still finished.
    if (int signal = SecondStopSignal()) pc::EndProgram(128 + signal);
    menu.Poll(*backend_ptr, now);
  };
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
  if (!wav.Close(error)) {
    std::fprintf(stderr, "glimt-capture: %s\n", error.c_str());
    write_failed = true;
  }
  if (log.file.IsOpen()) {
    if (log.error_number != 0) {
      std::fprintf(stderr, "glimt-capture: %s\n", CannotWrite(o.log_path, log.error_number).c_str());
      log.file.Discard();
      write_failed = true;
    } else if (!log.file.Commit(error)) {
      std::fprintf(stderr, "glimt-capture: %s\n", error.c_str());
      write_failed = true;
    }
  }
  if (!o.wav_path.empty() && !write_failed) {
    struct stat st;
    written.push_back({o.wav_path, ::stat(o.wav_path.c_str(), &st) == 0 ? FormatBytes(uint64_t(st.st_size)) : "?"});
  }
  if (!o.still_path.empty() && !still_written) {
    std::fprintf(stderr, "glimt-capture: the run ended before --still-at %g s: %s not written\n",
                 o.still_at, o.still_path.c_str());
    write_failed = true;
  }
  if (!o.still_path.empty() && still_written && !write_failed) written.push_back({o.still_path, "1 picture"});
  if (frames && !write_failed)
    written.push_back({o.frames_dir, std::to_string(backend.RefreshCount()) + " PNG files"});
  if (!o.quiet && !written.empty())
    std::fprintf(stderr, "%s\n", SummaryLine(written, double(backend.RefreshCount()) / pc::kRefreshRate,
                                             backend.RefreshCount(), progress.WallSeconds()).c_str());
  if (o.stats) {
    std::fprintf(stderr, "scene  frames  emulated s  cpu/frame median ms  p99 ms  copy us  median copies  p99 copies\n");
    for (auto& [n, s] : stats) {
      const double median = Percentile(s.cpu, 0.5), p99 = Percentile(s.cpu, 0.99);
      const double copy = Percentile(s.copy, 0.5);
      std::fprintf(stderr, "%5d  %6llu  %10.2f  %20.3f  %6.3f  %7.2f  %13.0f  %10.0f\n", n,
                   static_cast<unsigned long long>(s.frames), s.end - s.start, median * 1e3, p99 * 1e3,
                   copy * 1e6, copy > 0 ? median / copy : 0.0, copy > 0 ? p99 / copy : 0.0);
    }
  }
  if (write_failed) return code == 0 ? 1 : code;
  return code;
}

/*
 * Reads argv into ToolOptions by way of one table, which gives each long option its kind and the
 * function that checks and stores its value. LongOptions turns the table into getopt_long's form,
 * and ReadCommandLine uses the number that comes back to find the entry again and run its reader.
 * Rules that span several options wait until all have been read, since options may come in any
 * order. Messages go to standard error, and a refusal ends the reading at the first problem.
 */
#include "programs/glimt-capture/command_line.h"

#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "hosts/capture/capture_machine.h"
#include "programs/glimt-capture/progress.h"

namespace {

// This text is kept by hand beside the table in Options(): a new option, or a changed range or
// limit, has to be entered here as well. It goes to standard output for --help and to standard
// error after an unknown option.
const char kUsage[] =
    "usage: glimt-capture [options] [-- program arguments]\n"
    "Outputs (at least one; - is standard output for the log and a .mkv or .webm):\n"
    "  --video FILE          the run as a video: FILE.mp4 (H.264/AAC), FILE.webm\n"
    "                        (VP9 or AV1/Opus) or FILE.mkv (lossless FFV1/FLAC)\n"
    "  --frames DIR          every refresh as DIR/000000.png, DIR/000001.png, ...\n"
    "  --wav FILE            the sound output as 16-bit PCM WAV\n"
    "  --log FILE            the event log as JSON Lines\n"
    "  --still FILE.png      the refresh shown at --still-at SECONDS (default 0)\n"
    "  --stats               frames, emulated seconds and processor time per scene,\n"
    "                        also as multiples of a 64000-byte frame copy\n"
    "  --write-module FILE   the built-in song, written alone\n"
    "The video:\n"
    "  --size WxH|native     its 4:3 picture size (default 1440x1080)\n"
    "  --fps R               frames a second, e.g. 60, 50, 30 or 30000/1001\n"
    "                        (default the refresh rate, 70.086)\n"
    "  --quality Q           0 (best) to 51 (smallest) as x264's crf (default 20\n"
    "                        for .mp4, 34 for .webm; .mkv is lossless)\n"
    "  --preset fast|small   speed or size (default fast; .webm: VP9, or AV1 small)\n"
    "  --fit SIZE            the whole file at most SIZE (10M, 25MB, 8MiB, bytes) by\n"
    "                        a two-pass encode, in place of --quality\n"
    "  --from T, --to T      only that stretch: emulated seconds, show (the first\n"
    "                        scene's start) or end (the credits line)\n"
    "The run:\n"
    "  --sound auto|manual|none  how the scripted keys answer the sound menu\n"
    "  --menu-seconds S      let the menu run untouched for S emulated seconds first\n"
    "  --esc-at SECONDS      press and hold Esc from that emulated time on\n"
    "  --scene N             start the show at scene N (1..6)\n"
    "  --still-size WxH|native  the still's size, the screen at 4:3 letterboxed\n"
    "                        (default 1200x630)\n"
    "  --quiet               no progress line and no summary\n"
    "  --help, --version     print this help, or the version, and exit\n"
    "Options take their value as --option VALUE or --option=VALUE; after --, the\n"
    "program's own command line (for example -- /R). A run stops at 1800 emulated\n"
    "seconds (exit status 3); times past that are refused.\n"
    "Exit status: the program's own; 2 for a bad command line or an output that\n"
    "cannot be written, before the run; 1 when an output failed during the run.\n";

// Checks `value` of the option `name` and stores it; false with one line in `error`.
using Reader = std::function<bool(const std::string& name, const std::string& value,
                                  ToolOptions& options, std::string& error)>;

// The kind decides whether getopt_long demands a value (kValue and kVideo) and whether
// ReadCommandLine calls the entry's reader or acts on the option itself.
enum class Kind {
  kFlag,     // no value
  kValue,    // a value
  kVideo,    // a value for --video, refused without it
  kHelp,     // prints the help and exits
  kVersion,  // prints the version and exits
};

// `read` is empty for help and version. ReadCommandLine has to deal with those two before it calls
// a reader, since calling an empty std::function throws.
struct OptionEntry {
  const char* name;
  Kind kind;
  Reader read;
};

// The member pointer names the field to set, so one function serves every flag. The value is
// ignored and reading can't fail.
Reader Flag(bool ToolOptions::*target) {
  return [target](const std::string&, const std::string&, ToolOptions& o, std::string&) {
    o.*target = true;
    return true;
  };
}

Reader Seconds(double ToolOptions::*target) {
  return [target](const std::string& name, const std::string& value, ToolOptions& o,
                  std::string& error) {
    char* end = nullptr;
    // strtod sets errno on a range error but never clears it, so a stale value would refuse a good
    // number.
    errno = 0;
    const double seconds = std::strtod(value.c_str(), &end);
    // Refuses '' (nothing read), '12x' (text left over), '1e999' (out of range), 'inf' and 'nan'
    // (read, but not finite) and '-1'. With negative numbers refused, a negative esc_at can stand
    // for "not given", as CheckRunLength takes it.
    if (errno != 0 || end == value.c_str() || *end != '\0' || !std::isfinite(seconds) ||
        seconds < 0) {
      error = "--" + name + " takes a number of seconds, not '" + value + "'";
      return false;
    }
    o.*target = seconds;
    return true;
  };
}

// An output's name: an empty one would be no output at all, and the run would write nothing.
Reader OutputName(std::string ToolOptions::*target, const char* what) {
  return [target, what](const std::string& name, const std::string& value, ToolOptions& o,
                        std::string& error) {
    if (value.empty()) {
      error = "--" + name + " needs a " + what + ", not ''";
      return false;
    }
    o.*target = value;
    return true;
  };
}

// A value read by one of the outputs' own parsers, which word their messages themselves.
template <class T>
Reader Parsed(bool (*parse)(const std::string&, T&, std::string&), T ToolOptions::*target) {
  // T is deduced from both the parser and the field, so a pair that doesn't match won't compile.
  // The parser gets the field itself to write to.
  return [parse, target](const std::string&, const std::string& value, ToolOptions& o,
                         std::string& error) { return parse(value, o.*target, error); };
}

// As Parsed, for a field of the nested video options.
template <class T>
Reader Video(bool (*parse)(const std::string&, T&, std::string&), T VideoOptions::*target) {
  return [parse, target](const std::string&, const std::string& value, ToolOptions& o,
                         std::string& error) { return parse(value, o.video.*target, error); };
}

// The words must match exactly: 'Auto' is refused.
bool ReadSound(const std::string&, const std::string& value, ToolOptions& o, std::string& error) {
  if (value != "auto" && value != "manual" && value != "none") {
    error = "--sound takes auto, manual or none, not '" + value + "'";
    return false;
  }
  o.sound = value;
  return true;
}

bool ReadScene(const std::string&, const std::string& value, ToolOptions& o, std::string& error) {
  char* end = nullptr;
  errno = 0;
  const double scene = std::strtod(value.c_str(), &end);
  // The number is read as a double, so '3.0' passes as 3 while '2.5' fails the floor test. The
  // range is written as a negated "inside" test because NaN compares false both ways and would
  // slip through "below 1 or above 6".
  if (errno != 0 || end == value.c_str() || *end != '\0' || !(scene >= 1 && scene <= 6) ||
      scene != std::floor(scene)) {
    error = "--scene takes 1 to 6, not '" + value + "'";
    return false;
  }
  o.scene = int(scene);
  return true;
}

// Built on the first call and kept until the program ends, so references to entries and pointers
// to their names stay valid. An entry's position is its identity: LongOptions numbers the entries
// in this order and ReadCommandLine indexes by it.
const std::vector<OptionEntry>& Options() {
  static const std::vector<OptionEntry> table = {
      {"sound", Kind::kValue, ReadSound},
      {"menu-seconds", Kind::kValue, Seconds(&ToolOptions::menu_seconds)},
      {"frames", Kind::kValue, OutputName(&ToolOptions::frames_dir, "directory")},
      {"video", Kind::kValue, OutputName(&ToolOptions::video_path, "file name")},
      {"size", Kind::kVideo, Video(&ParseVideoSize, &VideoOptions::size)},
      {"fps", Kind::kVideo, Video(&ParseFrameRate, &VideoOptions::rate)},
      {"quality", Kind::kVideo, Video(&ParseQuality, &VideoOptions::quality)},
      {"preset", Kind::kVideo, Video(&ParsePreset, &VideoOptions::preset)},
      {"fit", Kind::kVideo, Video(&ParseFitSize, &VideoOptions::fit)},
      {"from", Kind::kVideo, Video(&ParseFromPoint, &VideoOptions::from)},
      {"to", Kind::kVideo, Video(&ParseToPoint, &VideoOptions::to)},
      {"wav", Kind::kValue, OutputName(&ToolOptions::wav_path, "file name")},
      {"still", Kind::kValue, OutputName(&ToolOptions::still_path, "file name")},
      {"still-at", Kind::kValue, Seconds(&ToolOptions::still_at)},
      {"still-size", Kind::kValue, Parsed(&ParseStillSize, &ToolOptions::still_size)},
      {"log", Kind::kValue, OutputName(&ToolOptions::log_path, "file name")},
      {"esc-at", Kind::kValue, Seconds(&ToolOptions::esc_at)},
      {"scene", Kind::kValue, ReadScene},
      {"stats", Kind::kFlag, Flag(&ToolOptions::stats)},
      {"quiet", Kind::kFlag, Flag(&ToolOptions::quiet)},
      {"write-module", Kind::kValue, OutputName(&ToolOptions::module_path, "file name")},
      {"help", Kind::kHelp, nullptr},
      {"version", Kind::kVersion, nullptr},
  };
  return table;
}

// 256 lies above every character code, so a table entry can't be mistaken for 'h', ':' or '?'.
// "sound" gets 256, "menu-seconds" 257, "frames" 258.
constexpr int kFirstId = 256;  // getopt_long's value for the table's first entry

std::vector<option> LongOptions() {
  std::vector<option> options;
  int id = kFirstId;
  for (const OptionEntry& entry : Options()) {
    const bool valued = entry.kind == Kind::kValue || entry.kind == Kind::kVideo;
    // The null flag pointer makes getopt_long return the id instead of storing it somewhere.
    options.push_back({entry.name, valued ? required_argument : no_argument, nullptr, id++});
  }
  // getopt_long finds the end of the array by this zero entry.
  options.push_back({nullptr, 0, nullptr, 0});
  return options;
}

// %g drops trailing zeros, giving "1800" or "2.5" where std::to_string would give "1800.000000".
// Its longest result fits easily in 32 characters.
std::string Figure(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// A run stops at the capture machine's time limit (exit code 3): times past it are refused
// here, before the run, and so is a menu wait that leaves the show no room to end.
bool CheckRunLength(const ToolOptions& o, std::string& error) {
  // Taken from a default CaptureOptions, so this check follows the capture machine's own default.
  const double limit = pc::CaptureOptions{}.time_limit;
  const std::pair<const char*, double> times[] = {
      {"--menu-seconds", o.menu_seconds}, {"--esc-at", o.esc_at}, {"--still-at", o.still_at}};
  for (const auto& [name, seconds] : times)
    if (seconds > limit) {
      error = std::string(name) + " " + Figure(seconds) + " is past the run's limit of " +
              Figure(limit) + " emulated seconds";
      return false;
    }
  // If the show from the chosen scene took 600 s under a limit of 1800, a menu wait of 1300 would
  // be refused and one of 1200 would just pass. With --esc-at given the sum isn't checked.
  if (o.esc_at < 0 && o.menu_seconds + ShowSeconds(o.scene) > limit) {
    error = "--menu-seconds " + Figure(o.menu_seconds) + " and the show pass the run's limit of " +
            Figure(limit) + " emulated seconds: give less, or --esc-at";
    return false;
  }
  return true;
}

int RefuseUnknown(const std::string& typed) {
  SayLine("unknown option '" + typed + "'");
  std::fputs(kUsage, stderr);
  return kRefusedExit;
}

}  // namespace

// Messages use standard error because standard output may be carrying the log or a video.
void SayLine(const std::string& line) { std::fprintf(stderr, "glimt-capture: %s\n", line.c_str()); }

// Handing back the exit status lets a caller report and leave in one statement.
int Refuse(const std::string& why) {
  SayLine(why);
  return kRefusedExit;
}

// Fields are stored as the options are read, so after kRefused or kDone `o` may be partly filled.
// An option given twice keeps its last value.
CommandLine ReadCommandLine(int argc, char** argv, ToolOptions& o) {
  const std::vector<option> long_options = LongOptions();
  opterr = 0;  // our own messages, in our own words
  optind = 1;
  int id;
  // "+": stop at the first operand, so nothing after the options is reordered.
  while ((id = getopt_long(argc, argv, "+:h", long_options.data(), nullptr)) != -1) {
    // optind already points past what was just read, so the element before it is the option as
    // typed. For a trailing --wav without a value that is "--wav".
    const char* typed = optind > 0 && optind <= argc ? argv[optind - 1] : "";
    // The ':' in the option string makes getopt_long return ':' for a missing value, apart from
    // the '?' it gives for an unknown option.
    if (id == ':') {
      SayLine(std::string(typed) + " needs a value");
      return CommandLine::kRefused;
    }
    if (id == 'h') {
      std::fputs(kUsage, stdout);
      return CommandLine::kDone;
    }
    if (id < kFirstId) {
      // The option as typed, without a value given with "=".
      std::string name = typed;
      // optopt is 0 for an unknown long option and a table id for a flag given a value: '--foo=3'
      // is reported as '--foo' and '--quiet=1' as '--quiet'. Otherwise it is the unknown short
      // letter, so '-x' is rebuilt from it, as the letter may sit inside a group.
      if (optopt == 0 || optopt >= kFirstId)
        name = name.substr(0, name.find('='));
      else
        name = std::string("-") + char(optopt);
      RefuseUnknown(name);
      return CommandLine::kRefused;
    }
    const OptionEntry& entry = Options()[std::size_t(id - kFirstId)];
    // Help and version act at once: what follows them is never looked at, while a mistake before
    // them has already been refused.
    if (entry.kind == Kind::kHelp) {
      std::fputs(kUsage, stdout);
      return CommandLine::kDone;
    }
    if (entry.kind == Kind::kVersion) {
      std::puts("glimt-capture (glimt) " GLIMT_VERSION);
      return CommandLine::kDone;
    }
    std::string error;
    // optarg is null for a flag, and a std::string must not be made from a null pointer.
    if (!entry.read(entry.name, optarg ? optarg : "", o, error)) {
      Refuse(error);
      return CommandLine::kRefused;
    }
    // Only remembered here and judged after the loop, because --fps may stand before the --video
    // it belongs to. The last such option is the one named in the message.
    if (entry.kind == Kind::kVideo) o.video_only = std::string("--") + entry.name;
  }
  // getopt_long stops at the first operand or just after "--". In '--quiet foo' the element before
  // foo is '--quiet', so foo is refused; in '-- /R' it is "--", so /R goes to the program.
  if (optind < argc && std::strcmp(argv[optind - 1], "--") != 0) {
    RefuseUnknown(argv[optind]);
    return CommandLine::kRefused;
  }
  if (!o.video_only.empty() && o.video_path.empty()) {
    Refuse(o.video_only + " is for --video, which is not given");
    return CommandLine::kRefused;
  }
  // --stats counts although it names no file, so it is enough on its own.
  const bool writes = !o.video_path.empty() || !o.frames_dir.empty() || !o.wav_path.empty() ||
                      !o.log_path.empty() || !o.still_path.empty() || !o.module_path.empty() ||
                      o.stats;
  if (!writes) {
    Refuse("nothing written: give --video, --frames, --wav, --log, --still or --stats");
    return CommandLine::kRefused;
  }
  std::string error;
  if (!CheckRunLength(o, error)) {
    Refuse(error);
    return CommandLine::kRefused;
  }
  // With nothing after the options both ends are equal and the list becomes empty.
  o.program_arguments.assign(argv + optind, argv + argc);
  return CommandLine::kRun;
}

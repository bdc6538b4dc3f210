// glimt-capture as a user runs it: a child process in a scratch directory, its files read back
// afterwards. Esc held from a given time, stop signals, and the outputs it leaves.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/capture_fixture.h"
#include "tests/support/child_run.h"
#include "shell/shell.h"
#include "programs/glimt-capture/frame_writer.h"
#include "programs/glimt-capture/output_file.h"
#include "programs/glimt-capture/wav_writer.h"
#include "shell/module_image.h"
#include "programs/glimt-capture/progress.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempCurrentDirectory;

using ToolRun = testing_support::ChildRun;

std::string ReadAll(const fs::path& path) { return testing_support::ReadWhole(path); }

// Runs glimt-capture with `args` in the current directory. `in_child` runs in the child just
// before the tool starts; `while_running` runs in the test while the child runs.
ToolRun RunCaptureAs(const std::string& program, const std::vector<std::string>& args,
                     const std::function<void()>& in_child = {},
                     const std::function<void(pid_t)>& while_running = {}) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  return testing_support::RunChild(argv, in_child, while_running);
}

ToolRun RunCapture(const std::vector<std::string>& args, const std::function<void()>& in_child = {},
                   const std::function<void(pid_t)>& while_running = {}) {
  return RunCaptureAs(GLIMT_CAPTURE, args, in_child, while_running);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(CaptureTool, EscHeldFromTheStartIsNotUndoneByTheMenuKeys) {
  TempCurrentDirectory dir;
  // The scripted Enter comes at 0 s and is let go at 0.1 s; Esc held from 0 s must win, so the
  // menu quits and no scene runs.
  ToolRun run = RunCapture({"--esc-at", "0", "--log", "events.jsonl"});
  EXPECT_EQ(run.code, 0) << run.err;
  std::string log = ReadAll("events.jsonl");
  EXPECT_EQ(log.find("scene-start"), std::string::npos) << log;
  EXPECT_NE(Lines(log).back().find("\"event\":\"exit\",\"code\":0"), std::string::npos) << log;
}

uint32_t Le32(const std::string& b, std::size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
         uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}

// A WAV file as a reader sees it: the header's sizes agree with the file (the data may run on
// past them only when `exact` is false: samples written after the last header update).
void ExpectValidWav(const std::string& bytes, bool exact) {
  ASSERT_GE(bytes.size(), 44u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(bytes.substr(36, 4), "data");
  uint32_t data = Le32(bytes, 40);
  EXPECT_EQ(Le32(bytes, 4), 36 + data);
  EXPECT_EQ(Le32(bytes, 24), 45454u) << "the rate";
  if (exact) {
    EXPECT_EQ(data, bytes.size() - 44);
  } else {
    EXPECT_LE(data, bytes.size() - 44);
  }
  EXPECT_GT(data, 0u);
}

// Every PNG of the directory is whole (ends with its IEND chunk); `count` says how many.
void ExpectWholePngs(const fs::path& dir, bool parts_allowed, int& count) {
  count = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (name.size() > 5 && name.substr(name.size() - 5) == ".part") {
      EXPECT_TRUE(parts_allowed) << name;
      continue;
    }
    std::string bytes = ReadAll(entry.path());
    ASSERT_GE(bytes.size(), 12u) << name;
    EXPECT_EQ(bytes.substr(bytes.size() - 8, 4), "IEND") << name;
    ++count;
  }
}

// Waits (for at most a minute) until the capture has written refresh `index`.
void AwaitFrame(int index) {
  char name[32];
  std::snprintf(name, sizeof name, "frames/%06d.png", index);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(name) && std::chrono::steady_clock::now() < deadline) usleep(1000);
}

// SIGTERM in the middle of the show acts as Esc held: the program shuts down with its credits
// line and code 0, and every output is closed whole. Wherever the signal lands, all of this
// holds.
TEST(CaptureTool, SigtermMidShowShutsDownAndClosesEveryOutput) {
  TempCurrentDirectory dir;
  ToolRun run = RunCapture(
      {"--sound", "none", "--frames", "frames", "--wav", "song.wav", "--log", "events.jsonl"}, {},
      [](pid_t pid) {
        AwaitFrame(300);
        kill(pid, SIGTERM);
      });
  EXPECT_EQ(run.code, 0) << run.err;
  ASSERT_FALSE(run.out.empty());
  EXPECT_EQ(Lines(run.out).back(), kCreditsLine);
  std::vector<std::string> log = Lines(ReadAll("events.jsonl"));
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find("\"event\":\"exit\",\"code\":0"), std::string::npos) << log.back();
  EXPECT_NE(log[log.size() - 2].find(kCreditsLine), std::string::npos) << log[log.size() - 2];
  ExpectValidWav(ReadAll("song.wav"), true);
  int frames = 0;
  ExpectWholePngs("frames", false, frames);
  EXPECT_LT(frames, 9000) << "the show was cut short";
  EXPECT_FALSE(dir.Holds("kordel.s3m"));
}

// A stop that comes while the module file is on disk is taken from the next moment of the
// run on: the file is loaded and removed first, the show then ends at once.
TEST(CaptureTool, AStopDuringLoadingLeavesNoModuleFile) {
  TempCurrentDirectory dir;
  std::atomic<bool> stop{false};
  bool seen_file = false;
  auto run = testing_support::RunShow({}, "auto", [&](pc::CaptureOptions& o) {
    o.stop_requested = &stop;
    auto menu = o.on_poll;
    o.on_poll = [&, menu](double now) {
      menu(now);
      if (dir.Holds("kordel.s3m")) seen_file = true, stop = true;
    };
  });
  EXPECT_TRUE(seen_file);
  EXPECT_EQ(run.code, 0);
  EXPECT_FALSE(dir.Holds("kordel.s3m"));
  EXPECT_EQ(run.console.back(), kCreditsLine);
  EXPECT_LT(run.frame_hashes.size(), 100u);
}

// The WAV is whole after every flush under its temporary name; the name itself keeps the
// earlier file until the new one is closed.
TEST(WavWriter, TheFileIsAValidWavAfterEveryFlushAndTakesItsNameWhenClosed) {
  TempCurrentDirectory dir;
  std::ofstream("s.wav") << "an earlier file";
  WavWriter wav;
  std::string error;
  ASSERT_TRUE(wav.Open("s.wav", error)) << error;
  const std::string temporary = wav.TemporaryPath();
  std::vector<float> frames(2 * 1000);
  for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = float(i % 7) / 8 - 0.4f;
  for (int block = 1; block <= 3; ++block) {
    wav.Write(frames.data(), 1000, 45454, 2);
    ASSERT_TRUE(wav.Flush());
    std::string bytes = ReadAll(temporary);
    ExpectValidWav(bytes, true);
    EXPECT_EQ(bytes.size(), 44u + 4000u * block);
    EXPECT_EQ(ReadAll("s.wav"), "an earlier file");
  }
  ASSERT_TRUE(wav.Close(error)) << error;
  EXPECT_FALSE(fs::exists(temporary));
  std::string bytes = ReadAll("s.wav");
  int16_t third;
  std::memcpy(&third, bytes.data() + 44 + 2 * 2, 2);
  EXPECT_EQ(third, int16_t(std::lrint((2.0f / 8 - 0.4f) * 32767.0f)));
}

// ---- The outputs: checked first, written under temporary names, never lost ----

// Everything under the current directory as it stands: each entry's kind and content (a link
// by its target), so that a test sees whatever a run touched.
std::map<std::string, std::string> Snapshot() {
  std::map<std::string, std::string> entries;
  for (const auto& e : fs::recursive_directory_iterator(".", fs::directory_options::none)) {
    const std::string name = e.path().lexically_relative(".").string();
    if (e.is_symlink()) entries[name] = "link to " + fs::read_symlink(e.path()).string();
    else if (e.is_regular_file()) entries[name] = ReadAll(e.path());
    else entries[name] = e.is_directory() ? "directory" : "special";
  }
  return entries;
}

// The temporary files the tool left in `dir` for the output `name`.
std::vector<std::string> TemporaryFiles(const fs::path& dir, const std::string& name) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(dir))
    if (IsTemporaryName(e.path().filename().string(), name))
      found.push_back((dir / e.path().filename()).string());
  return found;
}

// How many video frames ffprobe reads from `file`; -1 when it cannot open it.
int ProbedFrames(const std::string& file) {
  const std::string command = "ffprobe -v error -select_streams v:0 -count_packets -show_entries "
                              "stream=nb_read_packets -of csv=p=0 '" + file + "' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  char line[64] = {};
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  const int status = ::pclose(pipe);
  return read && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? std::atoi(line) : -1;
}

// Waits (a minute at most) until a temporary file of `name` holds `bytes`.
void AwaitTemporaryBytes(const std::string& name, uintmax_t bytes) {
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       std::chrono::steady_clock::now() < deadline; usleep(2000)) {
    for (const std::string& t : TemporaryFiles(".", name)) {
      std::error_code ec;
      if (fs::file_size(t, ec) >= bytes) return;
    }
  }
}

// True when the child has ended within `seconds` (it is left for the caller to reap).
bool EndsWithin(pid_t pid, double seconds) {
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
       std::chrono::steady_clock::now() < deadline; usleep(5000)) {
    siginfo_t info{};
    if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
      return true;
  }
  return false;
}

void RunAsNobody() {
  if (geteuid() != 0) return;
  if (setgid(65534) != 0 || setuid(65534) != 0) _exit(126);
}

// The tool where an unprivileged user can run it, wherever the build lies (a clone under a
// folder only its owner may enter): a copy in a folder of its own under the temporary
// directory. Empty when even that is out of the user's reach.
class ReachableTool {
 public:
  ReachableTool() {
    std::string pattern = (fs::temp_directory_path() / "glimt-tool-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return;
    dir_ = pattern;
    const fs::path copy = dir_ / "glimt-capture";
    std::error_code failed;
    fs::copy_file(GLIMT_CAPTURE, copy, failed);
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec, failed);
    if (failed) return;
    const auto probe = testing_support::RunChild({copy.string(), "--version"}, RunAsNobody);
    if (probe.code == 0) path_ = copy.string();
  }
  ~ReachableTool() {
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  fs::path dir_;
  std::string path_;
};

// A name of exactly `length` bytes: `stem` repeated, then `extension`.
std::string NameOfLength(std::size_t length, const std::string& stem,
                         const std::string& extension) {
  std::string name;
  while (name.size() + extension.size() < length) name += stem;
  return name.substr(0, length - extension.size()) + extension;
}

// A wrong output is one line and exit code 2 before the run starts, and touches nothing: not
// the earlier files of the other outputs, not a link planted where frames go.
TEST(CaptureTool, BadOutputsFailBeforeTheRunAndTouchNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* says;
    std::function<void()> setup = nullptr;
    bool unprivileged = false;  // run as nobody, so that permissions hold even for root
  };
  const Case cases[] = {
      {"a typo in the last output",
       {"--video", "v.mp4", "--log", "l.jsonl", "--wav", "/nonexistent/x.wav"},
       "cannot write /nonexistent/x.wav"},
      {"an empty --video", {"--video", "", "--log", "l.jsonl"}, "--video needs a file name"},
      {"an empty --wav", {"--wav="}, "--wav needs a file name"},
      {"an empty --frames", {"--frames", ""}, "--frames needs a directory"},
      {"an empty --log", {"--log", ""}, "--log needs a file name"},
      {"an empty --write-module", {"--write-module", ""}, "--write-module needs a file name"},
      {"--frames naming a file", {"--frames", "v.mp4"}, "is not a directory"},
      {"--frames holding other files",
       {"--frames", "fr"},
       "holds other files",
       [] {
         fs::create_directory("fr");
         std::ofstream("fr/notes.txt") << "mine";
         std::ofstream("fr/000001.png") << "an earlier frame";
       }},
      {"a link planted among the frames",
       {"--frames", "fr"},
       "holds other files",
       [] {
         fs::create_directory("fr");
         std::ofstream("target") << "precious";
         fs::create_symlink("../target", "fr/000005.png.part");
       }},
      {"--frames in a directory not ours",
       {"--frames", "ro/frames"},
       "cannot create ro/frames",
       [] {
         fs::create_directory("ro");
         fs::permissions(".", fs::perms::all);
         fs::permissions("ro", fs::perms::owner_read | fs::perms::owner_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
       },
       true},
      {"--frames a directory not ours",
       {"--frames", "ro"},
       "cannot write ro",
       [] {
         fs::create_directory("ro");
         fs::permissions(".", fs::perms::all);
         fs::permissions("ro", fs::perms::owner_read | fs::perms::owner_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
       },
       true},
      {"--wav a FIFO",
       {"--wav", "w.wav"},
       "--wav needs a regular file",
       [] { ::mkfifo("w.wav", 0644); }},
      {"--video .mp4 a FIFO",
       {"--video", "f.mp4"},
       "--video needs a regular file",
       [] { ::mkfifo("f.mp4", 0644); }},
      {"--wav a device", {"--wav", "/dev/null"}, "--wav needs a regular file"},
      {"--wav a directory",
       {"--wav", "d.wav"},
       "cannot write d.wav: Is a directory",
       [] { fs::create_directory("d.wav"); }},
      {"--size past 32 bits", {"--video", "v.mp4", "--size", "4294967616x240"}, "out of range"},
      {"--still-size past 32 bits",
       {"--still", "s.png", "--still-size", "4294968496x630"},
       "out of range"},
      {"--still-size wrapping to 16",
       {"--still", "s.png", "--still-size", "4294967312x630"},
       "out of range"},
      {"--still-size with a sign",
       {"--still", "s.png", "--still-size", "+1200x630"},
       "takes WIDTHxHEIGHT"},
      {"--fps finer than a time base",
       {"--video", "v.mp4", "--fps", "999999937/999999929"},
       "too fine"},
      {"frames of other names",
       {"--frames", "fr"},
       "holds other files",
       [] {
         fs::create_directory("fr");
         std::ofstream("fr/20231224.png") << "a photo";
         std::ofstream("fr/0000042.png") << "another";
       }},
      {"two outputs, one name", {"--video", "same.mkv", "--wav", "same.mkv"}, "name one file"},
      {"two outputs, one through a link",
       {"--video", "v.mp4", "--wav", "w.wav"},
       "name one file",
       [] { fs::create_symlink("v.mp4", "w.wav"); }},
      {"two outputs, one through ..",
       {"--log", "d/../l.jsonl", "--wav", "l.jsonl"},
       "name one file",
       [] { fs::create_directory("d"); }},
      {"an output in the frames folder",
       {"--frames", "out", "--wav", "out/song.wav"},
       "lies in the --frames folder",
       [] { fs::create_directory("out"); }},
      {"--wav to standard output", {"--wav", "-"}, "--wav -: standard output takes only"},
      {"--still to standard output", {"--still", "-"}, "--still -: standard output takes only"},
      {"--frames to standard output", {"--frames", "-"}, "--frames -: standard output takes only"},
      {"--video - with no container", {"--video", "-"}, "-.mkv or -.webm"},
      {"--video .mp4 to standard output", {"--video", "-.mp4"}, "standard output takes only"},
      {"a 256-byte --wav", {"--wav", NameOfLength(256, "w", ".wav")}, "File name too long"},
      {"a 256-byte --still", {"--still", NameOfLength(256, "s", ".png")}, "File name too long"},
      {"a 256-byte --video", {"--video", NameOfLength(256, "v", ".mkv")}, "File name too long"},
      {"a 256-byte --log", {"--log", NameOfLength(256, "l", ".jsonl")}, "File name too long"},
      {"a 256-byte --frames", {"--frames", NameOfLength(256, "f", "")}, "File name too long"},
  };
  ReachableTool tool;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.unprivileged && geteuid() == 0 && tool.path().empty()) {
      std::printf("skipped '%s': the unprivileged user reaches no copy of the tool\n", c.name);
      continue;
    }
    TempCurrentDirectory dir;
    std::ofstream("v.mp4") << "an earlier video";
    std::ofstream("l.jsonl") << "an earlier log";
    if (c.setup) c.setup();
    const auto before = Snapshot();
    const bool as_nobody = c.unprivileged && geteuid() == 0;
    ToolRun run = as_nobody ? RunCaptureAs(tool.path(), c.args, RunAsNobody) : RunCapture(c.args);
    EXPECT_EQ(run.code, 2) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.out, "") << "the run never started";
    EXPECT_TRUE(Snapshot() == before) << "the run touched the directory";
  }
}

// A write that fails is one line on standard error and a failed run, the log's included.
TEST(CaptureTool, AFailedWriteIsOneLineAndAFailure) {
  TempCurrentDirectory dir;
  fs::create_symlink("/dev/full", "l.jsonl");
  ToolRun run = RunCapture({"--log", "l.jsonl", "--esc-at", "0"});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "glimt-capture: cannot write l.jsonl: No space left on device\n");
}

// However the run is interrupted, the video (and the log) are finished whole under their
// names, replacing the earlier ones, and nothing temporary is left.
TEST(CaptureTool, InterruptedRunsStillFinishWholeFiles) {
  struct Case {
    const char* name;
    std::vector<int> signals;  // sent together once the video has begun
    bool close_output;         // standard output is a pipe nobody reads
    std::vector<int> codes;    // the exit code is one of these
  };
  const Case cases[] = {
      {"SIGTERM", {SIGTERM}, false, {0}},
      {"SIGHUP", {SIGHUP}, false, {0}},
      {"SIGQUIT", {SIGQUIT}, false, {0}},
      // Ends the run at once, with the code of whichever signal was taken second.
      {"a second stop signal", {SIGINT, SIGTERM}, false, {128 + SIGINT, 128 + SIGTERM}},
      // The first console line finds nobody reading.
      {"a closed pipe", {}, true, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempCurrentDirectory dir;
    std::ofstream("v.mp4") << "an earlier video";
    ToolRun run = RunCapture(
        {"--video", "v.mp4", "--size", "320x240", "--quiet", "--log", "l.jsonl"},
        [&] {
          if (!c.close_output) return;
          int p[2];
          if (pipe(p) != 0) _exit(126);
          close(p[0]);
          dup2(p[1], 1);
        },
        [&](pid_t pid) {
          if (c.signals.empty()) return;
          AwaitTemporaryBytes("v.mp4", 300 * 1024);
          // Held still meanwhile, so that the signals come in the same instant of the run.
          kill(pid, SIGSTOP);
          for (int s : c.signals) kill(pid, s);
          kill(pid, SIGCONT);
        });
    EXPECT_NE(std::find(c.codes.begin(), c.codes.end(), run.code), c.codes.end())
        << run.code << run.err;
    EXPECT_GT(ProbedFrames("v.mp4"), 0) << "the video does not open";
    EXPECT_TRUE(TemporaryFiles(".", "v.mp4").empty());
    std::vector<std::string> log = Lines(ReadAll("l.jsonl"));
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("\"event\":\"exit\""), std::string::npos) << log.back();
  }
}

// Even SIGKILL, which nothing can catch, leaves no file under an output's name: only its
// temporary files, a video that plays up to where it stopped, a WAV that plays what it
// holds, and whole PNGs under their own names.
TEST(CaptureTool, SigkillLeavesOnlyTemporaryFiles) {
  TempCurrentDirectory dir;
  // The run's own folder, which a killed run cannot remove, goes in the test's directory.
  fs::create_directory("tmp");
  const std::string tmp = (dir.path() / "tmp").string();
  ToolRun run = RunCapture(
      {"--sound", "none", "--video", "v.mp4", "--size", "320x240", "--frames", "frames", "--wav",
       "song.wav"},
      [&] { ::setenv("TMPDIR", tmp.c_str(), 1); },
      [](pid_t pid) {
        AwaitFrame(300);
        kill(pid, SIGKILL);
      });
  EXPECT_EQ(run.code, 128 + SIGKILL);
  EXPECT_FALSE(dir.Holds("v.mp4"));
  EXPECT_FALSE(dir.Holds("song.wav"));
  const auto videos = TemporaryFiles(".", "v.mp4");
  ASSERT_EQ(videos.size(), 1u);
  EXPECT_GT(ProbedFrames(videos[0]), 0) << "ffprobe cannot open " << videos[0];
  const auto sounds = TemporaryFiles(".", "song.wav");
  ASSERT_EQ(sounds.size(), 1u);
  ExpectValidWav(ReadAll(sounds[0]), false);
  int frames = 0;
  ExpectWholePngs("frames", true, frames);
  // Frames are written on a small pool with a short queue: some before 300 may still have
  // been on their way.
  EXPECT_GT(frames, 250);
}

// A frames directory from a longer run holds this run's frames afterwards, and only those.
TEST(CaptureTool, AFramesDirectoryHoldsOnlyThisRunsFrames) {
  TempCurrentDirectory dir;
  ASSERT_EQ(RunCapture({"--frames", "fr", "--esc-at", "3"}).code, 0);
  int longer = 0;
  ExpectWholePngs("fr", false, longer);
  ToolRun run = RunCapture({"--frames", "fr", "--esc-at", "0.5"});
  ASSERT_EQ(run.code, 0) << run.err;
  int frames = 0;
  ExpectWholePngs("fr", false, frames);
  EXPECT_LT(frames, longer);
  EXPECT_NE(run.err.find("(" + std::to_string(frames) + " PNG files)"), std::string::npos)
      << run.err;
}

// The log, a Matroska video and the song may stream into a pipe, once someone reads it; a stop
// while the tool waits for a reader ends it.
TEST(CaptureTool, PipesTakeTheStreamsAndAStopEndsTheWait) {
  TempCurrentDirectory dir;
  ASSERT_EQ(::mkfifo("pipe", 0644), 0);
  {
    SCOPED_TRACE("nobody reads");
    ToolRun run = RunCapture({"--log", "pipe"}, {}, [](pid_t pid) {
      usleep(300000);
      kill(pid, SIGTERM);
      if (!EndsWithin(pid, 10)) kill(pid, SIGKILL);
    });
    EXPECT_EQ(run.code, 2) << run.err;
    EXPECT_NE(run.err.find("waited for a reader"), std::string::npos) << run.err;
  }
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--log", "pipe", "--esc-at", "1"},
        {"--video", "pipe.mkv", "--size", "320x240", "--esc-at", "1"},
        {"--write-module", "pipe"}}) {
    SCOPED_TRACE(args[0]);
    const std::string fifo = args[1];
    if (fifo != "pipe") {
      ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    }
    std::string streamed;
    std::thread reader([&] {
      std::ifstream in(fifo, std::ios::binary);
      streamed.assign(std::istreambuf_iterator<char>(in), {});
    });
    ToolRun run = RunCapture(args);
    reader.join();
    EXPECT_EQ(run.code, 0) << run.err;
    if (args[0] == "--write-module") {
      const std::string module(reinterpret_cast<const char*>(ModuleImage), kModuleImageSize);
      EXPECT_TRUE(streamed == module) << streamed.size() << " bytes";
    } else if (args[0] == "--log") {
      ASSERT_FALSE(Lines(streamed).empty());
      EXPECT_NE(Lines(streamed).back().find("\"event\":\"exit\""), std::string::npos) << streamed;
    } else {
      EXPECT_EQ(streamed.substr(0, 4), "\x1A\x45\xDF\xA3") << "a Matroska stream";
      EXPECT_GT(streamed.size(), 10000u);
    }
    EXPECT_TRUE(TemporaryFiles(".", fifo).empty());
  }
}

// A tool started with standard output closed keeps its console lines out of its files.
TEST(CaptureTool, AClosedStandardOutputStaysOutOfTheFiles) {
  TempCurrentDirectory dir;
  ToolRun run =
      RunCapture({"--video", "v.mkv", "--size", "320x240", "--esc-at", "3"}, [] { close(1); });
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(ReadAll("v.mkv").find(kCreditsLine), std::string::npos) << "console text in the video";
  EXPECT_GT(ProbedFrames("v.mkv"), 200);
}

// The lossless video is the same file, byte for byte, every time.
TEST(CaptureTool, MatroskaIsTheSameByteForByteEveryRun) {
  TempCurrentDirectory dir;
  for (const char* name : {"a.mkv", "b.mkv"})
    ASSERT_EQ(RunCapture({"--video", name, "--size", "320x240", "--esc-at", "2"}).code, 0);
  const std::string a = ReadAll("a.mkv");
  EXPECT_GT(a.size(), 10000u);
  EXPECT_TRUE(a == ReadAll("b.mkv")) << "the two runs' files differ";
}

// Only names the tool itself writes count as an earlier run's frames.
TEST(FramesDirectory, OnlyTheToolsOwnNamesAreFrames) {
  struct Case {
    const char* name;
    bool frame;
  };
  const Case cases[] = {
      {"000000.png", true},          {"123456.png", true},
      {"000042.png.part", true},     {"000042.png.Ab3dEf.part", true},
      {"0000042.png", false},        {"20231224.png", false},
      {"00042.png", false},          {"000042.PNG", false},
      {"000042.png.x", false},       {"000042.png.Ab3dE.part", false},
      {"00004a.png", false},         {"notes.txt", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsFrameName(c.name), c.frame) << c.name;
}

// Every output takes any legal name, up to 255 bytes: its temporary name fits too.
TEST(CaptureTool, OutputsTakeNamesUpToTheLongestLegal) {
  for (std::size_t length : {240u, 244u, 250u, 255u}) {
    SCOPED_TRACE(length);
    TempCurrentDirectory dir;
    const std::string video = NameOfLength(length, "v", ".mkv");
    const std::string wav = NameOfLength(length, "w", ".wav");
    const std::string log = NameOfLength(length, "l", ".jsonl");
    const std::string still = NameOfLength(length, "s", ".png");
    const std::string frames = NameOfLength(length, "f", "");
    ToolRun run = RunCapture({"--video", video, "--size", "320x240", "--wav", wav, "--log", log,
                              "--still", still, "--frames", frames, "--esc-at", "0.3", "--quiet"});
    EXPECT_EQ(run.code, 0) << run.err;
    for (const std::string& name : {video, wav, log, still}) {
      EXPECT_TRUE(fs::is_regular_file(name)) << name.substr(0, 1);
      EXPECT_TRUE(TemporaryFiles(".", name).empty()) << name.substr(0, 1);
    }
    int count = 0;
    ExpectWholePngs(frames, false, count);
    EXPECT_GT(count, 10);
    const std::string module = NameOfLength(length, "m", ".s3m");
    EXPECT_EQ(RunCapture({"--write-module", module}).code, 0);
    EXPECT_EQ(fs::file_size(module), kModuleImageSize);
  }
}

// A name that is a link is written at the link's target and the link stays, as /dev/stdout
// does when standard output is a file; a pipe there is written straight through.
TEST(CaptureTool, ALinkIsWrittenAtItsTargetAndStays) {
  const std::string module(reinterpret_cast<const char*>(ModuleImage), kModuleImageSize);
  {
    SCOPED_TRACE("a link to a file");
    TempCurrentDirectory dir;
    fs::create_directory("real");
    std::ofstream("real/song.s3m") << "an earlier song";
    fs::create_symlink("real/song.s3m", "song.s3m");
    ASSERT_EQ(RunCapture({"--write-module", "song.s3m"}).code, 0);
    EXPECT_TRUE(fs::is_symlink("song.s3m"));
    EXPECT_TRUE(ReadAll("real/song.s3m") == module);
    EXPECT_TRUE(TemporaryFiles(".", "song.s3m").empty());
    EXPECT_TRUE(TemporaryFiles("real", "song.s3m").empty());
  }
  for (const char* option : {"--write-module", "--log"}) {
    SCOPED_TRACE(std::string("a link to standard output, a file, by ") + option);
    TempCurrentDirectory dir;
    fs::create_symlink("/proc/self/fd/1", "stdout");
    std::vector<std::string> args = {option, "stdout"};
    if (std::string(option) == "--log") args.insert(args.end(), {"--esc-at", "1"});
    ToolRun run = RunCapture(args);  // standard output is the file child.out
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(fs::is_symlink("stdout"));
    if (std::string(option) == "--log") {
      ASSERT_FALSE(Lines(run.out).empty());
      EXPECT_NE(Lines(run.out).back().find("\"event\":\"exit\""), std::string::npos) << run.out;
    } else {
      EXPECT_TRUE(run.out == module) << run.out.size() << " bytes";
    }
  }
}

// "-" is standard output for the outputs that stream, and their bytes keep it to themselves:
// no console line comes between them.
TEST(CaptureTool, StandardOutputTakesTheStreams) {
  struct Case {
    std::vector<std::string> args;
    std::string starts;
  };
  const Case cases[] = {
      {{"--log", "-", "--esc-at", "1"}, "{\"t\":"},
      {{"--video", "-.mkv", "--size", "320x240", "--esc-at", "1"}, "\x1A\x45\xDF\xA3"},
      {{"--video", "-.webm", "--size", "320x240", "--esc-at", "1"}, "\x1A\x45\xDF\xA3"},
      {{"--write-module", "-"}, std::string(reinterpret_cast<const char*>(ModuleImage), 64)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    TempCurrentDirectory dir;
    ToolRun run = RunCapture(c.args);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, c.starts.size()), c.starts);
    if (c.args[0] == "--log") {
      for (const std::string& line : Lines(run.out))
        EXPECT_EQ(line.substr(0, 5), "{\"t\":") << line;
    } else {
      EXPECT_EQ(run.out.find(kCreditsLine), std::string::npos) << "a console line in the stream";
    }
    EXPECT_FALSE(dir.Holds(c.args[1])) << "a file called " << c.args[1];
  }
}

// A second capture into a frames folder another is writing is refused, and the first one's
// frames are its own.
TEST(CaptureTool, TwoCapturesNeverShareAFramesFolder) {
  TempCurrentDirectory dir;
  ToolRun second;
  ToolRun first = RunCapture({"--frames", "frames", "--esc-at", "6"}, {}, [&](pid_t) {
    AwaitFrame(20);
    const fs::path scratch = fs::path("second");
    fs::create_directory(scratch);
    fs::current_path(scratch);  // its own child.out and child.err
    second = RunCapture({"--frames", "../frames", "--esc-at", "1"});
    fs::current_path("..");
  });
  EXPECT_EQ(first.code, 0) << first.err;
  EXPECT_EQ(second.code, 2) << second.err;
  EXPECT_NE(second.err.find("is being written by another capture"), std::string::npos)
      << second.err;
  int frames = 0;
  ExpectWholePngs("frames", false, frames);
  EXPECT_NE(first.err.find("(" + std::to_string(frames) + " PNG files)"), std::string::npos)
      << first.err;
}

// Captures started together in one working folder never meet: each program's DOS files lie
// in a folder of its own run.
TEST(CaptureTool, ParallelCapturesInOneFolderNeverMeet) {
  TempCurrentDirectory dir;
  constexpr int kRuns = 10;
  std::vector<pid_t> children;
  for (int i = 0; i < kRuns; ++i) {
    const std::string n = std::to_string(i);
    const pid_t pid = fork();
    if (pid == 0) {
      const int out = ::open(("out" + n).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
      dup2(out, 2);
      testing_support::ExecProgram({GLIMT_CAPTURE, "--sound", "none", "--log", "log" + n, "--wav",
                                    "w" + n + ".wav", "--esc-at", "4", "--quiet"});
    }
    children.push_back(pid);
  }
  for (int i = 0; i < kRuns; ++i) {
    SCOPED_TRACE(i);
    const int code = testing_support::WaitOrKill(children[std::size_t(i)], 120);
    const std::string n = std::to_string(i);
    EXPECT_EQ(code, 0) << ReadAll("out" + n);
    const std::string out = ReadAll("out" + n);
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    EXPECT_EQ(out.find("HALTED"), std::string::npos) << out;
    const std::vector<std::string> log = Lines(ReadAll("log" + n));
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("\"event\":\"exit\",\"code\":0"), std::string::npos) << log.back();
    ExpectValidWav(ReadAll("w" + n + ".wav"), true);
  }
  EXPECT_FALSE(dir.Holds("kordel.s3m"));
}

// A run the program ends in an error replaces no earlier file and leaves nothing temporary;
// one line says which outputs were not written. (A file size limit makes its module file
// fail to be written.)
TEST(CaptureTool, AProgramErrorKeepsTheEarlierFiles) {
  TempCurrentDirectory dir;
  std::ofstream("v.mp4") << "an earlier video";
  std::ofstream("l.jsonl") << "an earlier log";
  ToolRun run = RunCapture({"--video", "v.mp4", "--size", "320x240", "--log", "l.jsonl"}, [] {
    const rlimit small{64 * 1024, 64 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &small);
  });
  EXPECT_EQ(run.code, 5) << run.err;
  EXPECT_NE(run.out.find("Runtime error 5"), std::string::npos) << run.out;
  EXPECT_EQ(run.err,
            "glimt-capture: the run ended with exit code 5: v.mp4, l.jsonl not written, "
            "any earlier file kept\n");
  EXPECT_EQ(ReadAll("v.mp4"), "an earlier video");
  EXPECT_EQ(ReadAll("l.jsonl"), "an earlier log");
  EXPECT_TRUE(TemporaryFiles(".", "v.mp4").empty() && TemporaryFiles(".", "l.jsonl").empty());
}

// Standard output closed (`glimt-capture --wav w.wav | true`): the console is not one of the
// outputs asked for, so the run goes on to the end and the WAV holds the whole show.
TEST(CaptureTool, AClosedStandardOutputLetsTheRunGoOn) {
  TempCurrentDirectory dir;
  ToolRun run = RunCapture({"--wav", "w.wav", "--quiet"}, [] {
    int p[2];
    if (pipe(p) != 0) _exit(126);
    close(p[0]);
    dup2(p[1], 1);
  });
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string wav = ReadAll("w.wav");
  ExpectValidWav(wav, true);
  const double seconds = double(wav.size() - 44) / (45454.0 * 4);
  EXPECT_GT(seconds, ShowSeconds(1) - 2) << "the show was cut short";
}

}  // namespace

// glimt-capture as a user runs it: a child process in a scratch directory, its files read back
// afterwards. Esc held from a given time, stop signals, and the outputs it leaves.
#include <fcntl.h>
#include <signal.h>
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
#include "programs/glimt-capture/output_file.h"
#include "programs/glimt-capture/wav_writer.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempCurrentDirectory;

using ToolRun = testing_support::ChildRun;

std::string ReadAll(const fs::path& path) { return testing_support::ReadWhole(path); }

// Runs glimt-capture with `args` in the current directory. `in_child` runs in the child just
// before the tool starts; `while_running` runs in the test while the child runs.
ToolRun RunCapture(const std::vector<std::string>& args, const std::function<void()>& in_child = {},
                   const std::function<void(pid_t)>& while_running = {}) {
  std::vector<std::string> argv = {GLIMT_CAPTURE};
  argv.insert(argv.end(), args.begin(), args.end());
  return testing_support::RunChild(argv, in_child, while_running);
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
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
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
  ToolRun run = RunCapture({"--sound", "none", "--frames", "frames", "--wav", "song.wav", "--log", "events.jsonl"},
                           {}, [](pid_t pid) {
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
    if (IsTemporaryName(e.path().filename().string(), name)) found.push_back((dir / e.path().filename()).string());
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
    if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) return true;
  }
  return false;
}

void RunAsNobody() {
  if (geteuid() != 0) return;
  if (setgid(65534) != 0 || setuid(65534) != 0) _exit(126);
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
      {"a typo in the last output", {"--video", "v.mp4", "--log", "l.jsonl", "--wav", "/nonexistent/x.wav"},
       "cannot write /nonexistent/x.wav"},
      {"an empty --video", {"--video", "", "--log", "l.jsonl"}, "--video needs a file name"},
      {"an empty --wav", {"--wav="}, "--wav needs a file name"},
      {"an empty --frames", {"--frames", ""}, "--frames needs a directory"},
      {"an empty --log", {"--log", ""}, "--log needs a file name"},
      {"an empty --write-module", {"--write-module", ""}, "--write-module needs a file name"},
      {"--frames naming a file", {"--frames", "v.mp4"}, "is not a directory"},
      {"--frames holding other files", {"--frames", "fr"}, "holds other files",
       [] {
         fs::create_directory("fr");
         std::ofstream("fr/notes.txt") << "mine";
         std::ofstream("fr/000001.png") << "an earlier frame";
       }},
      {"a link planted among the frames", {"--frames", "fr"}, "holds other files",
       [] {
         fs::create_directory("fr");
         std::ofstream("target") << "precious";
         fs::create_symlink("../target", "fr/000005.png.part");
       }},
      {"--frames in a directory not ours", {"--frames", "ro/frames"}, "cannot create ro/frames",
       [] {
         fs::create_directory("ro");
         fs::permissions(".", fs::perms::all);
         fs::permissions("ro", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
       },
       true},
      {"--frames a directory not ours", {"--frames", "ro"}, "cannot write ro",
       [] {
         fs::create_directory("ro");
         fs::permissions(".", fs::perms::all);
         fs::permissions("ro", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
       },
       true},
      {"--wav a FIFO", {"--wav", "w.wav"}, "--wav needs a regular file", [] { ::mkfifo("w.wav", 0644); }},
      {"--video .mp4 a FIFO", {"--video", "f.mp4"}, "--video needs a regular file", [] { ::mkfifo("f.mp4", 0644); }},
      {"--wav a device", {"--wav", "/dev/null"}, "--wav needs a regular file"},
      {"--wav a directory", {"--wav", "d.wav"}, "cannot write d.wav: Is a directory",
       [] { fs::create_directory("d.wav"); }},
      {"--size past 32 bits", {"--video", "v.mp4", "--size", "4294967616x240"}, "out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempCurrentDirectory dir;
    std::ofstream("v.mp4") << "an earlier video";
    std::ofstream("l.jsonl") << "an earlier log";
    if (c.setup) c.setup();
    const auto before = Snapshot();
    ToolRun run = RunCapture(c.args, c.unprivileged ? std::function<void()>(RunAsNobody) : nullptr);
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
    EXPECT_NE(std::find(c.codes.begin(), c.codes.end(), run.code), c.codes.end()) << run.code << run.err;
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
  ToolRun run = RunCapture({"--sound", "none", "--video", "v.mp4", "--size", "320x240", "--frames", "frames",
                            "--wav", "song.wav"},
                           {}, [](pid_t pid) {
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
  EXPECT_NE(run.err.find("(" + std::to_string(frames) + " PNG files)"), std::string::npos) << run.err;
}

// The log and a Matroska video may stream into a pipe, once someone reads it; a stop while
// the tool waits for a reader ends it.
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
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--log", "pipe", "--esc-at", "1"},
                                              {"--video", "pipe.mkv", "--size", "320x240", "--esc-at", "1"}}) {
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
    if (args[0] == "--log") {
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
  ToolRun run = RunCapture({"--video", "v.mkv", "--size", "320x240", "--esc-at", "3"}, [] { close(1); });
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

}  // namespace

// glimt-capture as a user runs it: a child process in a scratch directory, its files read back
// afterwards. Esc held from a given time, stop signals, and the outputs it leaves.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include <string>
#include <vector>

#include "capture_fixture.h"
#include "shell/shell.h"
#include "capture/wav_writer.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempCurrentDirectory;

struct ToolRun {
  int code = -1;  // exit code, or 128 + signal
  std::string out, err;
};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs glimt-capture with `args` in the current directory. `in_child` runs in the child just
// before the tool starts; `while_running` runs in the test while the child runs.
ToolRun RunCapture(const std::vector<std::string>& args, const std::function<void()>& in_child = {},
                   const std::function<void(pid_t)>& while_running = {}) {
  std::vector<std::string> argv = {GLIMT_CAPTURE};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int out = ::open("tool.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open("tool.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    if (in_child) in_child();
    execv(cargv[0], cargv.data());
    _exit(127);
  }
  ToolRun run;
  if (pid < 0) return run;
  if (while_running) while_running(pid);
  int status = 0;
  waitpid(pid, &status, 0);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = ReadAll("tool.out");
  run.err = ReadAll("tool.err");
  fs::remove("tool.out");
  fs::remove("tool.err");
  return run;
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

// Even SIGKILL, which nothing can catch, leaves a WAV that plays what it holds and only whole
// PNGs under their own names.
TEST(CaptureTool, SigkillLeavesOnlyWholeFiles) {
  TempCurrentDirectory dir;
  ToolRun run = RunCapture({"--sound", "none", "--frames", "frames", "--wav", "song.wav"}, {}, [](pid_t pid) {
    AwaitFrame(300);
    kill(pid, SIGKILL);
  });
  EXPECT_EQ(run.code, 128 + SIGKILL);
  ExpectValidWav(ReadAll("song.wav"), false);
  int frames = 0;
  ExpectWholePngs("frames", true, frames);
  // Frames are written on a small pool with a short queue: some before 300 may still have
  // been on their way.
  EXPECT_GT(frames, 250);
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

}  // namespace

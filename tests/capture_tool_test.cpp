// glimt-capture as a user runs it: a child process in a scratch directory, its files read back
// afterwards. Esc held from a given time, stop signals, and the outputs it leaves.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "capture_fixture.h"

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

}  // namespace

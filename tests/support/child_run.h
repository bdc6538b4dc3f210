// Running one of the built programs as a user does, from a test: a child process in the
// current directory, its standard output and error caught in files and read back.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

struct ChildRun {
  int code = -1;  // exit code, or 128 + signal
  std::string out, err;
};

inline std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The emulator that runs the built programs in a cross build's tests (GLIMT_TEST_EMULATOR,
// qemu-aarch64's path: the kernel cannot start an aarch64 program without a binfmt
// registration), or nothing.
inline std::string TestEmulator() {
  const char* emulator = std::getenv("GLIMT_TEST_EMULATOR");
  return emulator ? emulator : "";
}

// The start of a shell command that runs the built program at `path`.
inline std::string ProgramCommand(const std::string& path) {
  const std::string emulator = TestEmulator();
  return emulator.empty() ? path : emulator + " " + path;
}

// Starts the built program `argv` (argv[0] its path) in place of this process, through the
// emulator where there is one; ends the process with 127 when it cannot.
[[noreturn]] inline void ExecProgram(std::vector<std::string> argv) {
  if (const std::string emulator = TestEmulator(); !emulator.empty())
    argv.insert(argv.begin(), emulator);
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  execv(cargv[0], cargv.data());
  _exit(127);
}

// Runs `argv` (argv[0] the program's path). `in_child` runs in the child just before the
// program starts; `while_running` runs in the test while the child runs.
inline ChildRun RunChild(std::vector<std::string> argv, const std::function<void()>& in_child = {},
                         const std::function<void(pid_t)>& while_running = {}) {
  if (const std::string emulator = TestEmulator(); !emulator.empty())
    argv.insert(argv.begin(), emulator);
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = ::open("child.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open("child.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int none = ::open("/dev/null", O_RDONLY);
    dup2(out, 1);
    dup2(err, 2);
    dup2(none, 0);
    if (in_child) in_child();
    execv(cargv[0], cargv.data());
    _exit(127);
  }
  ChildRun run;
  if (pid < 0) return run;
  if (while_running) while_running(pid);
  int status = 0;
  waitpid(pid, &status, 0);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = ReadWhole("child.out");
  run.err = ReadWhole("child.err");
  std::filesystem::remove("child.out");
  std::filesystem::remove("child.err");
  return run;
}

}  // namespace testing_support

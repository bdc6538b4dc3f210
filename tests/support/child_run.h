// Child processes for the tests, every one with a deadline: one of the built programs run as a
// user runs it (its output caught in files, or read from pipes as it comes), or a piece of the
// test itself run apart, so that a run that hangs or crashes fails the test instead of ending
// or stopping it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace testing_support {

// How long a child may run before the test gives up on it and kills it.
constexpr double kChildSeconds = 300;

// Waits for the child `pid` at most `seconds`: its exit code (or 128 + the signal that ended
// it), or -1 when the time ran out and it was killed.
inline int WaitOrKill(pid_t pid, double seconds) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (std::chrono::steady_clock::now() >= deadline) break;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// Runs `body` in a forked copy of the test, its value the copy's exit code, with `seconds` to
// finish; returns as WaitOrKill.
inline int RunInChild(const std::function<int()>& body, double seconds) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  if (pid < 0) return -1;
  return WaitOrKill(pid, seconds);
}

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

// Runs `argv` (argv[0] the program's path) with kChildSeconds to finish (code -1 past them).
// `in_child` runs in the child just before the program starts; `while_running` runs in the
// test while the child runs.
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
  run.code = WaitOrKill(pid, kChildSeconds);
  run.out = ReadWhole("child.out");
  run.err = ReadWhole("child.err");
  std::filesystem::remove("child.out");
  std::filesystem::remove("child.err");
  return run;
}

using Clock = std::chrono::steady_clock;
// Changes to the test's own environment: a value sets the variable, no value removes it.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

// A child process with its standard output and error read into strings; killed when dropped.
class Child {
 public:
  // `pass_fd`, when not -1, is handed to the child as its descriptor 3.
  Child(const std::vector<std::string>& argv, const EnvChanges& changes,
        const std::string& cwd = "", int pass_fd = -1) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const auto eq = entry.find('=');
      if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [name, value] : changes) {
      if (value) env[name] = *value;
      else env.erase(name);
    }
    std::vector<std::string> env_strings;
    for (const auto& [name, value] : env) env_strings.push_back(name + "=" + value);
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (std::string& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      const int null = open("/dev/null", O_RDONLY);
      dup2(null, 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      if (pass_fd == 3) fcntl(3, F_SETFD, 0);
      else if (pass_fd >= 0) dup2(pass_fd, 3);  // the copy is not closed on exec
      if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
      execvpe(args[0], args.data(), envp.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    out_fd_ = out[0];
    err_fd_ = err[0];
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    Kill();
    if (out_fd_ >= 0) close(out_fd_);
    if (err_fd_ >= 0) close(err_fd_);
  }

  bool Started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Sends `signal` to the child while it runs.
  void Signal(int signal) const {
    if (pid_ > 0) kill(pid_, signal);
  }

  // Reads output until the child has exited or `seconds` have passed; true when it exited.
  bool WaitExit(double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (pid_ > 0) {
      Read(0.02);
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        while (Read(0.0)) {
        }
        return true;
      }
      if (Clock::now() >= deadline) return false;
    }
    return code_ >= 0;
  }

  // Reads output for `seconds` while the child runs on.
  void Pump(double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    do {
      Read(0.02);
    } while (Clock::now() < deadline);
  }

  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  int code() const { return code_; }
  const std::string& out() const { return out_; }
  // When `text` arrived on standard output (as read: within a few milliseconds), if it has.
  std::optional<Clock::time_point> OutArrival(const std::string& text) const {
    const auto at = out_.find(text);
    if (at == std::string::npos) return std::nullopt;
    for (const auto& [size, time] : out_arrivals_)
      if (size >= at + text.size()) return time;
    return std::nullopt;
  }
  const std::string& err() const { return err_; }

 private:
  // Reads what is there within `seconds`; true when anything came.
  bool Read(double seconds) {
    pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
    const int ms = static_cast<int>(seconds * 1000);
    if (poll(fds, 2, ms) <= 0) return false;
    bool any = false;
    char buffer[65536];
    for (int i = 0; i < 2; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? out_ : err_).append(buffer, static_cast<std::size_t>(n));
        if (i == 0) out_arrivals_.push_back({out_.size(), Clock::now()});
        any = true;
      }
    }
    if (!any && ms > 0) usleep(static_cast<useconds_t>(ms) * 1000);  // both pipes at their end
    return any;
  }

  pid_t pid_ = -1;
  int out_fd_ = -1, err_fd_ = -1;
  int code_ = -1;
  std::string out_, err_;
  std::vector<std::pair<std::size_t, Clock::time_point>> out_arrivals_;  // out_'s size by then
};

}  // namespace testing_support

// The one windowed test of `glimt` itself: under a virtual X server the window opens, a
// screenshot shows the picture, and Esc held ends the show with exit code 0 and the credits
// line. Beside it, the two ends that need no window: help with no display at all, and the
// one-line error when the display cannot be reached. Every wait has a generous deadline and
// every process started here is killed at the end, whatever happens.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/shell.h"

extern char** environ;

namespace {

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
};

// Runs a short helper tool to its end (10 seconds at most); its output, or nothing on failure.
std::optional<std::string> RunTool(const std::vector<std::string>& argv, const EnvChanges& env) {
  Child tool(argv, env);
  if (!tool.Started() || !tool.WaitExit(10.0) || tool.code() != 0) return std::nullopt;
  return tool.out();
}

bool ToolInstalled(const std::string& name) {
  return RunTool({"sh", "-c", "command -v " + name}, {}).has_value();
}

// A screenshot of the root window, 0x00RRGGBB pixels.
struct Screenshot {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

// The X window dump format: a header of big-endian 32-bit fields, the window name, the
// colour map entries (12 bytes each), then the pixel rows.
std::optional<Screenshot> ParseXwd(const std::string& data) {
  auto field = [&](int i) -> uint32_t {
    const auto* p = reinterpret_cast<const unsigned char*>(data.data()) + 4 * i;
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
  };
  if (data.size() < 100) return std::nullopt;
  const uint32_t header_size = field(0), version = field(1), format = field(2);
  const uint32_t width = field(4), height = field(5), byte_order = field(7);
  const uint32_t bits_per_pixel = field(11), bytes_per_line = field(12);
  const uint32_t masks[3] = {field(14), field(15), field(16)};
  const uint32_t colours = field(19);
  const uint32_t bytes_per_pixel = bits_per_pixel / 8;
  if (version != 7 || format != 2 || (bytes_per_pixel != 3 && bytes_per_pixel != 4))
    return std::nullopt;
  const std::size_t start = header_size + std::size_t{colours} * 12;
  if (data.size() < start + std::size_t{bytes_per_line} * height) return std::nullopt;
  Screenshot shot;
  shot.width = static_cast<int>(width);
  shot.height = static_cast<int>(height);
  shot.pixels.resize(std::size_t{width} * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const auto* p = reinterpret_cast<const unsigned char*>(data.data()) + start +
                      std::size_t{y} * bytes_per_line + std::size_t{x} * bytes_per_pixel;
      uint32_t value = 0;
      for (uint32_t b = 0; b < bytes_per_pixel; ++b) {
        const uint32_t byte = p[byte_order == 0 ? bytes_per_pixel - 1 - b : b];
        value = value << 8 | byte;
      }
      uint32_t rgb = 0;
      for (uint32_t mask : masks) {
        const int shift = mask ? __builtin_ctz(mask) : 0;
        rgb = rgb << 8 | ((value & mask) >> shift & 0xFF);
      }
      shot.pixels[std::size_t{y} * width + x] = rgb;
    }
  }
  return shot;
}

struct Area {
  int x = 0, y = 0, width = 0, height = 0;
};

// From `xdotool getwindowgeometry --shell`: X=.., Y=.., WIDTH=.., HEIGHT=..
std::optional<Area> ParseGeometry(const std::string& text) {
  std::map<std::string, int> values;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
  }
  if (!values.count("WIDTH") || !values.count("HEIGHT")) return std::nullopt;
  return Area{values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]};
}

struct PictureStats {
  std::size_t lit = 0;  // pixels that are not black
  std::size_t colours = 0;
  std::size_t total = 0;
};

PictureStats Measure(const Screenshot& shot, const Area& area) {
  PictureStats stats;
  std::set<uint32_t> colours;
  for (int y = std::max(0, area.y); y < std::min(shot.height, area.y + area.height); ++y) {
    for (int x = std::max(0, area.x); x < std::min(shot.width, area.x + area.width); ++x) {
      const uint32_t c = shot.pixels[static_cast<std::size_t>(y) * shot.width + x];
      ++stats.total;
      if (c != 0) ++stats.lit;
      colours.insert(c);
    }
  }
  stats.colours = colours.size();
  return stats;
}

// A fresh empty directory for the program to run in (it writes its module file there).
class ScratchDir {
 public:
  ScratchDir() {
    char name[] = "/tmp/glimt_smoke_XXXXXX";
    if (mkdtemp(name)) path_ = name;
  }
  ~ScratchDir() {
    if (!path_.empty()) RunTool({"rm", "-rf", path_}, {});
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A virtual X server on a display of its own; killed when dropped.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    server_ = std::make_unique<Child>(
        std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24",
                                 "-nolisten", "tcp", "-noreset"},
        EnvChanges{}, "", fds[1]);
    close(fds[1]);
    // The server writes its display number, then a line end, once it accepts clients.
    std::string number;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char c[16];
      const ssize_t n = read(fds[0], c, sizeof c);
      if (n <= 0) break;
      number.append(c, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    if (number.find('\n') != std::string::npos) name_ = ":" + number.substr(0, number.find('\n'));
  }

  const std::string& name() const { return name_; }
  bool Ready() const { return !name_.empty(); }

  std::optional<std::string> Tool(std::vector<std::string> argv) const {
    return RunTool(argv, {{"DISPLAY", name_}});
  }

 private:
  std::unique_ptr<Child> server_;
  std::string name_;
};

const char* const kHelpLines =
    "You can use this commands key:\n"
    " GLIMT /R  - for disable \"Wait Vertical Retrace\" (100-166 CPU)\n"
    " GLIMT /?  - for this help =)\n";

// The show under a virtual display: the window opens, shows a picture, and Esc held ends it
// with exit code 0 and the credits line.
TEST(DesktopSmokeTest, WindowShowsTheShowAndEscHeldEndsIt) {
  for (const char* tool : {"Xvfb", "xdotool", "xwd"}) {
    ASSERT_TRUE(ToolInstalled(tool)) << tool << " is missing: run scripts/install-deps --test";
  }
  VirtualDisplay display;
  ASSERT_TRUE(display.Ready()) << "Xvfb did not start";
  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  EnvChanges env = {{"DISPLAY", display.name()},
                    {"SDL_VIDEODRIVER", "x11"},
                    {"SDL_AUDIODRIVER", "dummy"},
                    {"WAYLAND_DISPLAY", std::nullopt}};
  // The sanitizer run keeps the GL driver loaded in glimt alone (see scripts/sanitize-tests).
  if (const char* preload = getenv("GLIMT_TEST_GLIMT_PRELOAD")) env["LD_PRELOAD"] = preload;
  Child glimt({GLIMT_BINARY}, env, dir.path());
  ASSERT_TRUE(glimt.Started());

  // The window appears with the menu.
  std::string window;
  for (auto deadline = Clock::now() + std::chrono::seconds(30); Clock::now() < deadline;) {
    if (glimt.WaitExit(0.2)) break;
    if (auto found = display.Tool({"xdotool", "search", "--name", "^GLIMT$"})) {
      window = found->substr(0, found->find('\n'));
      if (!window.empty()) break;
    }
  }
  ASSERT_FALSE(window.empty()) << "no window named GLIMT; stderr: " << glimt.err();
  const auto area = ParseGeometry(
      display.Tool({"xdotool", "getwindowgeometry", "--shell", window}).value_or(""));
  ASSERT_TRUE(area.has_value());
  EXPECT_EQ(area->width * 3, area->height * 4) << "the window opens at 4:3";

  // Enter answers the menu (AUTODETECT); held a moment so a menu that polls the keyboard
  // port once a frame sees it.
  display.Tool({"xdotool", "windowfocus", window});
  display.Tool({"xdotool", "keydown", "Return"});
  glimt.Pump(0.3);
  display.Tool({"xdotool", "keyup", "Return"});

  // The memory report comes just before mode 13h; give the first scene a moment on screen.
  for (auto deadline = Clock::now() + std::chrono::seconds(30);
       Clock::now() < deadline && glimt.out().find("Free EMS after loading") == std::string::npos;) {
    if (glimt.WaitExit(0.1)) break;
  }
  ASSERT_NE(glimt.out().find("Free EMS after loading"), std::string::npos)
      << "the show did not start; output: " << glimt.out() << "\nstderr: " << glimt.err();
  glimt.Pump(2.0);

  PictureStats stats;
  for (auto deadline = Clock::now() + std::chrono::seconds(20); Clock::now() < deadline;) {
    const auto dump = display.Tool({"xwd", "-root", "-silent"});
    const auto shot = dump ? ParseXwd(*dump) : std::nullopt;
    ASSERT_TRUE(shot.has_value()) << "xwd gave no readable dump";
    stats = Measure(*shot, *area);
    if (stats.lit > stats.total / 10 && stats.colours > 1) break;
    glimt.Pump(0.5);
  }
  EXPECT_GT(stats.lit, stats.total / 10) << "the window is (nearly) black";
  EXPECT_GT(stats.colours, 1u) << "the window shows one flat colour";

  display.Tool({"xdotool", "keydown", "Escape"});
  const bool ended = glimt.WaitExit(60.0);
  display.Tool({"xdotool", "keyup", "Escape"});
  ASSERT_TRUE(ended) << "glimt did not end with Esc held";
  EXPECT_EQ(glimt.code(), 0) << glimt.err();
  EXPECT_NE(glimt.out().find(kCreditsLine), std::string::npos) << glimt.out();
}

// The ends that need no window: help prints its three lines with no display at all, and a
// display that cannot be reached is one line on standard error and exit code 1.
TEST(DesktopSmokeTest, EndsWithoutAWindow) {
  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  {
    Child help({GLIMT_BINARY, "/?"},
               {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}}, dir.path());
    ASSERT_TRUE(help.WaitExit(30.0));
    EXPECT_EQ(help.code(), 0);
    EXPECT_EQ(help.out(), kHelpLines);
    EXPECT_EQ(help.err(), "");
  }
  {
    Child lost({GLIMT_BINARY},
               {{"DISPLAY", ":9999"},
                {"SDL_VIDEODRIVER", "x11"},
                {"SDL_AUDIODRIVER", "dummy"},
                {"WAYLAND_DISPLAY", std::nullopt}},
               dir.path());
    ASSERT_TRUE(lost.WaitExit(30.0));
    EXPECT_EQ(lost.code(), 1);
    EXPECT_EQ(lost.out(), "") << "nothing on standard output";
    const std::string prefix = "glimt: cannot open a window: ";
    EXPECT_EQ(lost.err().rfind(prefix, 0), 0u) << lost.err();
    EXPECT_GT(lost.err().size(), prefix.size() + 1) << "the reason is named";
    EXPECT_EQ(lost.err().find('\n'), lost.err().size() - 1) << "one line: " << lost.err();
  }
}

}  // namespace

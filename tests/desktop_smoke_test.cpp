// The one windowed test of `glimt` itself: under a virtual X server the window opens, a
// screenshot shows the picture, and Esc held ends the show with exit code 0 and the credits
// line. Beside it, the two ends that need no window: help with no display at all, and the
// one-line error when the display cannot be reached. Every wait has a generous deadline and
// every process started here is killed at the end, whatever happens.
#include <fcntl.h>
#include <poll.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>

#include "tests/support/capture_fixture.h"
#include "picture/compose.h"
#include "picture/png_file.h"
#include "shell/shell.h"
#include "tests/support/window_close_request.h"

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

// A PNG as it decodes: size, colour type, stored pixel shape, and the rows as stored.
struct PngFile {
  int width = 0, height = 0, colour_type = -1;
  png_uint_32 aspect_x = 0, aspect_y = 0;
  std::vector<uint8_t> rows;  // indices, or RGB triples
  std::array<std::array<uint8_t, 3>, 256> palette{};
};

std::optional<PngFile> ReadPng(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::nullopt;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  PngFile result;
  bool ok = false;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_read_info(png, info);
    result.width = static_cast<int>(png_get_image_width(png, info));
    result.height = static_cast<int>(png_get_image_height(png, info));
    result.colour_type = png_get_color_type(png, info);
    int unit = 0;
    png_get_pHYs(png, info, &result.aspect_x, &result.aspect_y, &unit);
    png_colorp colours = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &colours, &count))
      for (int i = 0; i < count && i < 256; ++i) result.palette[i] = {colours[i].red, colours[i].green, colours[i].blue};
    const std::size_t row_bytes = png_get_rowbytes(png, info);
    result.rows.resize(row_bytes * result.height);
    for (int y = 0; y < result.height; ++y) png_read_row(png, result.rows.data() + row_bytes * y, nullptr);
    ok = true;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  if (!ok) return std::nullopt;
  return result;
}

std::string ReadFile(const std::string& path) {
  std::string data;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) data.append(buffer, n);
    std::fclose(f);
  }
  return data;
}

// The files in a directory, by name.
std::vector<std::string> Files(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// glimt on a virtual display in a scratch directory, with its window found.
struct WindowedRun {
  VirtualDisplay display;
  ScratchDir dir;
  std::unique_ptr<Child> glimt;
  std::string window;
  Area area;

  // `argv`, when given, is the whole command line (the program behind a shell, say).
  explicit WindowedRun(const EnvChanges& extra = {}, const std::vector<std::string>& args = {},
                       const std::vector<std::string>& whole_argv = {}) {
    if (!display.Ready() || dir.path().empty()) return;
    // The run ends with the program unless a test asks for the end screen.
    EnvChanges env = {{"DISPLAY", display.name()},
                      {"SDL_VIDEODRIVER", "x11"},
                      {"SDL_AUDIODRIVER", "dummy"},
                      {"WAYLAND_DISPLAY", std::nullopt},
                      {"GLIMT_END_SCREEN", "0"}};
    for (const auto& [name, value] : extra) env[name] = value;
    std::vector<std::string> argv = {GLIMT_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    if (!whole_argv.empty()) argv = whole_argv;
    glimt = std::make_unique<Child>(argv, env, dir.path());
    for (auto deadline = Clock::now() + std::chrono::seconds(30); Clock::now() < deadline;) {
      if (glimt->WaitExit(0.2)) break;
      if (auto found = display.Tool({"xdotool", "search", "--name", "^GLIMT"})) {
        window = found->substr(0, found->find('\n'));
        if (!window.empty()) break;
      }
    }
    if (window.empty()) return;
    area = ParseGeometry(display.Tool({"xdotool", "getwindowgeometry", "--shell", window}).value_or(""))
               .value_or(Area{});
    display.Tool({"xdotool", "windowfocus", window});
  }
  bool Ready() const { return !window.empty(); }

  // Holds a key down for a moment: a held arrow moves the menu's band once a frame.
  void Press(const std::string& key, double hold = 0.3) {
    display.Tool({"xdotool", "keydown", key});
    glimt->Pump(hold);
    display.Tool({"xdotool", "keyup", key});
  }
  std::string Title() const {
    return display.Tool({"xdotool", "getwindowname", window}).value_or("");
  }
  // Waits for `text` on standard output; the time it arrived, or nothing.
  std::optional<Clock::time_point> WaitForOutput(const std::string& text, double seconds) {
    for (auto deadline = Clock::now() + std::chrono::duration<double>(seconds); Clock::now() < deadline;) {
      if (auto arrival = glimt->OutArrival(text)) return arrival;
      if (glimt->WaitExit(0.005)) break;
    }
    return glimt->OutArrival(text);
  }
};

// Emulated seconds from the memory report to the end of the show, as the capture machine
// runs it with NO SOUND: the wall-clock run should take exactly as long.
double ShowSecondsAfterMemoryReport() {
  testing_support::TempCurrentDirectory dir;
  const auto run = testing_support::RunShow({}, "none");
  double report = -1, end = -1;
  for (const auto& e : run.log) {
    if (e.kind == pc::CaptureEvent::Kind::Console && e.text.find("Free EMS after loading") != std::string::npos) report = e.t;
    if (e.kind == pc::CaptureEvent::Kind::Console && e.text == kCreditsLine) end = e.t;
  }
  return report >= 0 && end >= 0 ? end - report : -1;
}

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
                    {"WAYLAND_DISPLAY", std::nullopt},
                    {"GLIMT_END_SCREEN", "0"}};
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

// `xdotool key` sends the press and the release a few milliseconds apart, both between two of
// the menu's polls: Enter still starts the show, every time.
TEST(DesktopSmokeTest, ReturnTappedInTheMenuStartsTheShowEveryTime) {
  constexpr int kRuns = 10;
  int started = 0;
  for (int i = 0; i < kRuns; ++i) {
    WindowedRun run;
    ASSERT_TRUE(run.Ready()) << "no window; stderr: " << (run.glimt ? run.glimt->err() : "");
    run.display.Tool({"xdotool", "key", "Return"});
    if (run.WaitForOutput("Free EMS after loading", 10)) {
      ++started;
    } else {
      ADD_FAILURE() << "run " << i + 1 << ": the show did not start; output: " << run.glimt->out()
                    << "\nstderr: " << run.glimt->err();
    }
    run.display.Tool({"xdotool", "keydown", "Escape"});
    EXPECT_TRUE(run.glimt->WaitExit(60));
    run.display.Tool({"xdotool", "keyup", "Escape"});
    EXPECT_EQ(run.glimt->code(), 0) << run.glimt->err();
  }
  std::printf("the show started in %d of %d runs\n", started, kRuns);
  EXPECT_EQ(started, kRuns);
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
    EXPECT_NE(lost.err().find("DISPLAY=:9999"), std::string::npos) << "the variable is named";
    EXPECT_EQ(lost.err().find('\n'), lost.err().size() - 1) << "one line: " << lost.err();
  }
  {
    // No display of any kind: the libraries tried on the way say nothing of their own.
    Child none({GLIMT_BINARY},
               {{"DISPLAY", std::nullopt},
                {"WAYLAND_DISPLAY", std::nullopt},
                {"XDG_RUNTIME_DIR", std::nullopt},
                {"SDL_VIDEODRIVER", std::nullopt},
                {"SDL_AUDIODRIVER", "dummy"}},
               dir.path());
    ASSERT_TRUE(none.WaitExit(30.0));
    EXPECT_EQ(none.code(), 1);
    EXPECT_EQ(none.err().rfind("glimt: cannot open a window: ", 0), 0u) << none.err();
    EXPECT_EQ(none.err().find('\n'), none.err().size() - 1) << "one line: " << none.err();
  }
}

}  // namespace

namespace {

// F12 saves the refresh as the capture writes its frames, and the window's picture beside it,
// in the pictures directory; the title says so.
TEST(DesktopSmokeTest, F12SavesTheRefreshAndTheWindowPicture) {
  ScratchDir pictures;
  WindowedRun run(EnvChanges{{"XDG_PICTURES_DIR", pictures.path()}});
  ASSERT_TRUE(run.Ready()) << "no window; stderr: " << (run.glimt ? run.glimt->err() : "");
  const std::string saved = pictures.path() + "/glimt";

  struct Shot {
    const char* where;
    int width, height, colour_type;
    png_uint_32 aspect_x, aspect_y;
  };
  const Shot shots[] = {{"menu", 720, 400, PNG_COLOR_TYPE_RGB, 27, 20},
                        {"show", 320, 200, PNG_COLOR_TYPE_PALETTE, 6, 5}};
  std::size_t files_before = 0;
  for (const Shot& shot : shots) {
    SCOPED_TRACE(shot.where);
    if (std::string(shot.where) == "show") {
      run.Press("Return");
      ASSERT_TRUE(run.WaitForOutput("Free EMS after loading", 30)) << run.glimt->err();
      run.glimt->Pump(1.5);
    }
    run.Press("F12", 0.1);
    std::vector<std::string> files;
    for (auto deadline = Clock::now() + std::chrono::seconds(10); Clock::now() < deadline;) {
      files = Files(saved);
      if (files.size() >= files_before + 2) break;
      run.glimt->Pump(0.1);
    }
    ASSERT_EQ(files.size(), files_before + 2) << run.glimt->err();
    files_before = files.size();
    // Names sort by time, and the window's picture carries the refresh's name and its size.
    std::string refresh_file, window_file;
    for (const std::string& f : files)
      if (f.find('x') == std::string::npos) refresh_file = f;
    for (const std::string& f : files)
      if (f.rfind(refresh_file.substr(0, refresh_file.size() - 4) + "-", 0) == 0) window_file = f;
    ASSERT_FALSE(window_file.empty()) << "files: " << ::testing::PrintToString(files);
    EXPECT_NE(run.Title().find("saved " + refresh_file + " in " + saved), std::string::npos)
        << run.Title();

    const auto refresh = ReadPng(saved + "/" + refresh_file);
    ASSERT_TRUE(refresh.has_value());
    EXPECT_EQ(refresh->width, shot.width);
    EXPECT_EQ(refresh->height, shot.height);
    EXPECT_EQ(refresh->colour_type, shot.colour_type);
    EXPECT_EQ(refresh->aspect_x, shot.aspect_x);
    EXPECT_EQ(refresh->aspect_y, shot.aspect_y);
    if (shot.colour_type == PNG_COLOR_TYPE_PALETTE) {
      // The refresh as the capture machine writes it: the same pixels and DAC through
      // --frames' writer give the same file, byte for byte.
      pc::Picture picture;
      picture.mode = pc::kGraphicsMode;
      std::copy(refresh->rows.begin(), refresh->rows.end(), picture.graphics.begin());
      for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
          picture.dac_at_start[i][c] = picture.dac_at_end[i][c] = uint8_t(refresh->palette[i][c] >> 2);
      const std::string again = pictures.path() + "/again.png";
      pc::ComposedPicture shown;
      pc::ComposePicture(picture, shown);
      ASSERT_TRUE(pc::WritePicturePng(again, shown));
      EXPECT_TRUE(ReadFile(again) == ReadFile(saved + "/" + refresh_file)) << "the files differ";
    }
    const auto window = ReadPng(saved + "/" + window_file);
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(window->width, run.area.width) << "the window's 4:3 size";
    EXPECT_EQ(window->height, run.area.height);
  }
  run.Press("Escape", 0.1);
  run.display.Tool({"xdotool", "keydown", "Escape"});
  EXPECT_TRUE(run.glimt->WaitExit(60));
  EXPECT_EQ(run.glimt->code(), 0);
  EXPECT_FALSE(std::filesystem::exists(run.dir.path() + "/kordel.s3m"));
  EXPECT_EQ(Files(run.dir.path()).size(), 0u) << "nothing is written to the current directory";
}

// Pause stops the emulated clock and the song: a show paused for a few seconds ends later by
// exactly that time. NO SOUND, so the song keeps the clock's own pace.
TEST(DesktopSmokeTest, PauseHoldsTheClockAndTheSong) {
  const double show = ShowSecondsAfterMemoryReport();
  ASSERT_GT(show, 100.0);
  WindowedRun run;
  ASSERT_TRUE(run.Ready()) << "no window; stderr: " << (run.glimt ? run.glimt->err() : "");
  run.Press("Down");
  run.glimt->Pump(0.3);
  run.Press("Down");
  run.glimt->Pump(0.3);
  run.Press("Return");
  const auto report = run.WaitForOutput("Free EMS after loading", 30);
  ASSERT_TRUE(report) << run.glimt->err();
  run.glimt->Pump(3.0);
  run.display.Tool({"xdotool", "key", "Pause"});
  const auto paused = Clock::now();
  run.glimt->Pump(1.0);
  EXPECT_NE(run.Title().find("paused"), std::string::npos) << run.Title();
  run.glimt->Pump(3.0);
  run.display.Tool({"xdotool", "key", "p"});  // P resumes too, in the show
  const auto resumed = Clock::now();
  const auto end = run.WaitForOutput(kCreditsLine, show + 60);
  ASSERT_TRUE(end) << run.glimt->err();
  EXPECT_TRUE(run.glimt->WaitExit(10));
  EXPECT_EQ(run.glimt->code(), 0);
  const double pause = std::chrono::duration<double>(resumed - paused).count();
  const double took = std::chrono::duration<double>(*end - *report).count();
  std::printf("show %.3f s, paused %.3f s, run %.3f s: %+.3f s off\n", show, pause, took, took - show - pause);
  // Within a refresh (the show's end is seen at a frame, and the pause moves the frames against
  // the song), and the test's own reach: each key's time is taken when xdotool returns, some
  // milliseconds after the key went out, and the report's and the credits' when read.
  EXPECT_NEAR(took, show + pause, 1.0 / 70.086 + 0.04) << "paused " << pause << " s";
}

// An output that goes away while playing hands over to the silent pace with one line, and the
// show ends on time. SDL's disk output writing to /dev/full fails at its first write.
TEST(DesktopSmokeTest, ALostSoundOutputFallsBackToSilence) {
  const double show = ShowSecondsAfterMemoryReport();
  ASSERT_GT(show, 100.0);
  WindowedRun run(EnvChanges{{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", "/dev/full"}});
  ASSERT_TRUE(run.Ready()) << "no window; stderr: " << (run.glimt ? run.glimt->err() : "");
  run.Press("Return");  // AUTODETECT
  const auto report = run.WaitForOutput("Free EMS after loading", 30);
  ASSERT_TRUE(report) << run.glimt->err();
  const auto end = run.WaitForOutput(kCreditsLine, show + 60);
  ASSERT_TRUE(end) << run.glimt->err();
  EXPECT_TRUE(run.glimt->WaitExit(10));
  EXPECT_EQ(run.glimt->code(), 0);
  EXPECT_EQ(run.glimt->err(), "glimt: the sound output was lost; the show goes on without sound\n");
  const double took = std::chrono::duration<double>(*end - *report).count();
  std::printf("show %.3f s, run %.3f s: %+.3f s off\n", show, took, took - show);
  // The sound ran ahead of the picture by up to the output's lead when it was lost.
  EXPECT_NEAR(took, show, 0.15);
}

// A missing sound card is the program's own message, and one line on standard error naming
// the cause in the sound library's words, without the library's own noise.
TEST(DesktopSmokeTest, NoSoundDeviceIsOneMessage) {
  if (std::filesystem::exists("/dev/snd")) GTEST_SKIP() << "this machine has a sound card";
  WindowedRun run(EnvChanges{{"SDL_AUDIODRIVER", "alsa"}});
  ASSERT_TRUE(run.Ready()) << "no window; stderr: " << (run.glimt ? run.glimt->err() : "");
  run.Press("Return");
  ASSERT_TRUE(run.glimt->WaitExit(30));
  EXPECT_EQ(run.glimt->code(), 0);
  EXPECT_NE(run.glimt->out().find(" SoundBlaster not found sorry ... "), std::string::npos);
  const std::string prefix = "glimt: no sound output: ";
  EXPECT_EQ(run.glimt->err().rfind(prefix, 0), 0u) << run.glimt->err();
  EXPECT_GT(run.glimt->err().size(), prefix.size() + 1) << "the cause is named";
  EXPECT_EQ(run.glimt->err().find('\n'), run.glimt->err().size() - 1) << "one line: " << run.glimt->err();
}

// A window that another program destroys, or whose connection it cuts, ends the show as
// closing the window does.
TEST(DesktopSmokeTest, AWindowTakenAwayEndsTheShow) {
  for (const char* how : {"windowclose", "windowkill"}) {
    SCOPED_TRACE(how);
    WindowedRun run;
    ASSERT_TRUE(run.Ready()) << "no window; stderr: " << (run.glimt ? run.glimt->err() : "");
    run.Press("Return");
    ASSERT_TRUE(run.WaitForOutput("Free EMS after loading", 30)) << run.glimt->err();
    run.glimt->Pump(1.0);
    run.display.Tool({"xdotool", how, run.window});
    ASSERT_TRUE(run.glimt->WaitExit(30));
    EXPECT_EQ(run.glimt->code(), 0) << run.glimt->err();
    EXPECT_NE(run.glimt->out().find(kCreditsLine), std::string::npos);
    EXPECT_EQ(run.glimt->err(), "");
  }
}

}  // namespace

namespace {

// Ways a run used to lose a stop, hang or leave files behind, each ended as a user would end it:
// the show ends with code 0 and its credits line, and the current directory is left empty.
struct EndCase {
  const char* name;
  std::vector<std::string> argv;  // GLIMT_BINARY is put in by the test
  EnvChanges env;
  // Runs once the show is on: ends it.
  std::function<void(WindowedRun&)> end;
  bool credits_on_stdout = true;
  // The run ends within this many seconds of the stop (a frame's work, with room to spare
  // for a loaded machine), or within half a minute.
  double seconds_to_end = 30;
};

// Watches the child from before `start` runs (beside it, on a thread of its own); holds it
// still the moment its main thread has opened `name` (the system call has returned; nothing
// more of the program has run), runs `act`, and lets it go on. False when the child cannot be
// traced here, or opened no such file within `seconds`.
bool WhileHeldAfterOpening(pid_t pid, const std::string& name, double seconds, const std::function<void()>& start,
                           const std::function<void()>& act) {
  if (ptrace(PTRACE_SEIZE, pid, nullptr, PTRACE_O_TRACESYSGOOD) != 0) return false;
  int status = 0;
  ptrace(PTRACE_INTERRUPT, pid, nullptr, nullptr);
  if (waitpid(pid, &status, 0) != pid) return false;
  std::thread starting(start);
  bool opening = false, opened = false;
  int deliver = 0;  // a signal the child was about to get when it stopped
  for (const auto deadline = Clock::now() + std::chrono::duration<double>(seconds); Clock::now() < deadline;) {
    if (ptrace(PTRACE_SYSCALL, pid, nullptr, deliver) != 0) break;
    deliver = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) break;
    if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
      __ptrace_syscall_info info{};
      ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info);
      if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
        char path[64] = {};
        iovec local{path, sizeof path - 1}, remote{reinterpret_cast<void*>(info.entry.args[1]), sizeof path - 1};
        opening = info.entry.nr == SYS_openat && process_vm_readv(pid, &local, 1, &remote, 1, 0) > 0 && name == path;
      } else if (info.op == PTRACE_SYSCALL_INFO_EXIT && opening) {
        opened = true;
        break;
      }
    } else if (status >> 16 == 0) {
      deliver = WSTOPSIG(status);
    }
  }
  if (opened) act();
  ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
  starting.join();
  return opened;
}

TEST(DesktopSmokeTest, EveryEndIsTakenAndLeavesNothingBehind) {
  const auto start_show = [](WindowedRun& run) {
    run.Press("Return");
    ASSERT_TRUE(run.WaitForOutput("Free EMS after loading", 30)) << run.glimt->err();
    run.glimt->Pump(1.0);
  };
  const EndCase cases[] = {
      // Standard output closed: the console lines must not go into the X connection.
      {"closed standard output", {"sh", "-c", "exec \"$0\" >&-", GLIMT_BINARY}, {},
       [&](WindowedRun& run) {
         run.Press("Return");
         run.glimt->Pump(3.0);
         run.display.Tool({"xdotool", "keydown", "Escape"});
       },
       false},
      // Frames drawn without waiting for the retrace: SIGTERM is taken within a frame.
      {"SIGTERM with /R", {GLIMT_BINARY, "/R"}, {},
       [&](WindowedRun& run) {
         start_show(run);
         run.glimt->Signal(SIGTERM);
       },
       true, 5},
      {"window closed with /R", {GLIMT_BINARY, "/R"}, {},
       [&](WindowedRun& run) {
         start_show(run);
         run.display.Tool({"xdotool", "windowclose", run.window});
       },
       true, 5},
      // SDL's file output without a file name of the user's writes nowhere.
      {"disk sound output", {GLIMT_BINARY}, {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", std::nullopt}},
       [&](WindowedRun& run) {
         start_show(run);
         run.display.Tool({"xdotool", "keydown", "Escape"});
       }},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    WindowedRun run(c.env, {}, c.argv);
    ASSERT_TRUE(run.Ready()) << "no window; stderr: " << (run.glimt ? run.glimt->err() : "");
    c.end(run);
    const auto ended = Clock::now();
    if (!run.glimt->WaitExit(c.seconds_to_end)) {
      ADD_FAILURE() << "the run did not end within " << c.seconds_to_end << " s";
      continue;
    }
    std::printf("%s: ended %.3f s after the stop\n", c.name,
                std::chrono::duration<double>(Clock::now() - ended).count());
    run.display.Tool({"xdotool", "keyup", "Escape"});
    EXPECT_EQ(run.glimt->code(), 0) << run.glimt->err();
    if (c.credits_on_stdout) {
      EXPECT_NE(run.glimt->out().find(kCreditsLine), std::string::npos) << run.glimt->out();
    }
    EXPECT_EQ(Files(run.dir.path()), std::vector<std::string>{}) << "nothing is left in the current directory";
  }
  {
    SCOPED_TRACE("window closed while the module file is on disk");
    WindowedRun run;
    ASSERT_TRUE(run.Ready()) << "no window; stderr: " << (run.glimt ? run.glimt->err() : "");
    // A stop that comes while the module file is on disk is taken once the file is loaded
    // and removed: the window is closed the moment the file has been created.
    bool closed = false;
    const bool held = WhileHeldAfterOpening(
        run.glimt->pid(), "kordel.s3m", 20, [&] { run.display.Tool({"xdotool", "keydown", "Return"}); },
        [&] { closed = SendWindowCloseRequest(run.display.name(), run.window); });
    run.display.Tool({"xdotool", "keyup", "Return"});
    if (!held) GTEST_SKIP() << "the program cannot be traced here (ptrace)";
    ASSERT_TRUE(closed);
    ASSERT_TRUE(run.glimt->WaitExit(60)) << "the run did not end";
    EXPECT_EQ(run.glimt->code(), 0) << run.glimt->err();
    EXPECT_EQ(run.glimt->out().find("Loading stoped"), std::string::npos) << run.glimt->out();
    EXPECT_NE(run.glimt->out().find(kCreditsLine), std::string::npos) << run.glimt->out();
    EXPECT_EQ(Files(run.dir.path()), std::vector<std::string>{}) << "the module file was left behind";
  }
}

}  // namespace

namespace {

// Lit pixels of text row `row` (of 25) in the window.
std::size_t LitInTextRow(const Screenshot& shot, const Area& window, int row) {
  const int top = window.y + window.height * row / 25;
  const int bottom = window.y + window.height * (row + 1) / 25;
  return Measure(shot, Area{window.x, top, window.width, bottom - top}).lit;
}

// The end screen: the window keeps the program's last text with the cursor blinking below it,
// until a fresh key, a click or closing the window; the exit code is the program's.
TEST(DesktopSmokeTest, EndScreenStaysUntilAKeyAClickOrClosing) {
  struct Case {
    const char* name;
    const char* sound;  // SDL's audio driver: none of that name ends the program at once
    const char* last_line;
    std::function<void(WindowedRun&)> close;
    bool skip_with_esc_held = false;  // Esc held to skip the show, released on the end screen
  };
  const auto key = [](WindowedRun& run) { run.display.Tool({"xdotool", "key", "space"}); };
  const Case cases[] = {
      {"a key", "none-such", " SoundBlaster not found sorry ... ", key},
      {"a click", "none-such", " SoundBlaster not found sorry ... ",
       [](WindowedRun& run) {
         run.display.Tool(
             {"xdotool", "mousemove", "--window", run.window, "40", "40", "click", "1"});
       }},
      {"closing the window", "none-such", " SoundBlaster not found sorry ... ",
       [](WindowedRun& run) {
         EXPECT_TRUE(SendWindowCloseRequest(run.display.name(), run.window));
       }},
      {"a key after Esc held through the show", "dummy", kCreditsLine, key, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowedRun run(EnvChanges{{"GLIMT_END_SCREEN", std::nullopt}, {"SDL_AUDIODRIVER", c.sound}});
    ASSERT_TRUE(run.Ready()) << "no window; stderr: " << (run.glimt ? run.glimt->err() : "");
    run.Press("Return");
    if (c.skip_with_esc_held) {
      ASSERT_TRUE(run.WaitForOutput("Free EMS after loading", 30)) << run.glimt->err();
      run.display.Tool({"xdotool", "keydown", "Escape"});
    }
    const bool ended = run.WaitForOutput(c.last_line, 30).has_value();
    if (c.skip_with_esc_held) {
      run.glimt->Pump(1.0);  // the held key repeats meanwhile
      run.display.Tool({"xdotool", "keyup", "Escape"});
    }
    ASSERT_TRUE(ended) << run.glimt->out() << run.glimt->err();
    ASSERT_FALSE(run.glimt->WaitExit(1.0)) << "the window closed with the program";
    EXPECT_NE(run.Title().find("press a key or click to close"), std::string::npos) << run.Title();

    // The line stays on the first row; the cursor on the second comes and goes.
    std::set<bool> cursor_seen;
    std::size_t line_lit = 0;
    for (auto deadline = Clock::now() + std::chrono::seconds(5);
         Clock::now() < deadline && cursor_seen.size() < 2;) {
      const auto dump = run.display.Tool({"xwd", "-root", "-silent"});
      const auto shot = dump ? ParseXwd(*dump) : std::nullopt;
      ASSERT_TRUE(shot.has_value()) << "xwd gave no readable dump";
      line_lit = LitInTextRow(*shot, run.area, 0);
      cursor_seen.insert(LitInTextRow(*shot, run.area, 1) > 0);
      run.glimt->Pump(0.03);
    }
    EXPECT_GT(line_lit, 0u) << "the last line is gone";
    EXPECT_EQ(cursor_seen.size(), 2u) << "the cursor does not blink";

    c.close(run);
    ASSERT_TRUE(run.glimt->WaitExit(10)) << "the end screen stayed";
    EXPECT_EQ(run.glimt->code(), 0) << run.glimt->err();
  }
}

// The end screen is left out when asked for, and when the program left nothing to read.
TEST(DesktopSmokeTest, EndScreenIsLeftOutWhenAskedOrWithNothingToRead) {
  struct Case {
    const char* name;
    EnvChanges env;
    std::vector<std::string> args;
    const char* key;
  };
  const Case cases[] = {
      {"GLIMT_END_SCREEN=0", {{"GLIMT_END_SCREEN", "0"}}, {}, "Return"},
      {"--no-end-screen", {{"GLIMT_END_SCREEN", std::nullopt}}, {"--no-end-screen"}, "Return"},
      {"Esc in the menu", {{"GLIMT_END_SCREEN", std::nullopt}}, {}, "Escape"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnvChanges env = c.env;
    env["SDL_AUDIODRIVER"] = "none-such";
    WindowedRun run(env, c.args);
    ASSERT_TRUE(run.Ready()) << "no window; stderr: " << (run.glimt ? run.glimt->err() : "");
    run.Press(c.key);
    ASSERT_TRUE(run.glimt->WaitExit(10)) << "the window stayed";
    EXPECT_EQ(run.glimt->code(), 0) << run.glimt->err();
  }
}

}  // namespace

namespace {

// The window is the desktop entry's: its class is the entry's StartupWMClass (the entry's id),
// and it carries the icon at 48 and 256 pixels for docks and task switchers.
TEST(DesktopSmokeTest, WindowCarriesTheDesktopEntrysClassAndIcon) {
  ASSERT_TRUE(ToolInstalled("xprop")) << "xprop is missing: run scripts/install-deps --test";
  std::string wm_class;
  std::istringstream entry(ReadFile(GLIMT_SOURCE_DIR "/packaging/io.github.glimt.glimt.desktop"));
  for (std::string line; std::getline(entry, line);)
    if (line.rfind("StartupWMClass=", 0) == 0) wm_class = line.substr(15);
  ASSERT_EQ(wm_class, "io.github.glimt.glimt") << "the entry names the desktop file's id";

  WindowedRun run;
  ASSERT_TRUE(run.Ready()) << "no window; stderr: " << (run.glimt ? run.glimt->err() : "");
  EXPECT_EQ(run.display.Tool({"xprop", "-id", run.window, "WM_CLASS"}).value_or(""),
            "WM_CLASS(STRING) = \"" + wm_class + "\", \"" + wm_class + "\"\n");
  const std::string icon = run.display.Tool({"xprop", "-len", "1000000", "-id", run.window,
                                              "_NET_WM_ICON"}).value_or("");
  EXPECT_NE(icon.find("Icon (48 x 48)"), std::string::npos) << icon.substr(0, 200);
  EXPECT_NE(icon.find("Icon (256 x 256)"), std::string::npos) << icon.substr(0, 200);
  run.Press("Escape");
  EXPECT_TRUE(run.glimt->WaitExit(10));
}

}  // namespace

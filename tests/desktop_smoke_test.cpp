// The one windowed test of `glimt` itself: under a virtual X server the window opens, a
// screenshot shows the picture, and Esc held ends the show with exit code 0 and the credits
// line. Beside it, the two ends that need no window: help with no display at all, and the
// one-line error when the display cannot be reached. Every wait has a generous deadline and
// every process started here is killed at the end, whatever happens.
#include <fcntl.h>
#include <poll.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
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
#include "tests/support/child_run.h"
#include "tests/support/png_read.h"
#include "picture/compose.h"
#include "picture/png_file.h"
#include "shell/shell.h"
#include "tests/support/window_close_request.h"

namespace {

using testing_support::Child;
using testing_support::Clock;
using testing_support::EnvChanges;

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

using testing_support::PngFile;

std::optional<PngFile> ReadPng(const std::string& path) {
  return testing_support::ReadPngFile(path);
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
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
    names.push_back(entry.path().filename().string());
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
    area = ParseGeometry(
               display.Tool({"xdotool", "getwindowgeometry", "--shell", window}).value_or(""))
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
    for (auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
         Clock::now() < deadline;) {
      if (auto arrival = glimt->OutArrival(text)) return arrival;
      if (glimt->WaitExit(0.005)) break;
    }
    return glimt->OutArrival(text);
  }
};

// Emulated seconds from the memory report to the end of the show, as the capture machine
// runs it with NO SOUND (or as `sound` answers the menu): the wall-clock run should take
// exactly as long. `tweak` may listen to the run.
double ShowSecondsAfterMemoryReport(const std::string& sound = "none",
                                    const std::function<void(pc::CaptureOptions&)>& tweak = {}) {
  testing_support::TempCurrentDirectory dir;
  const auto run = testing_support::RunShow({}, sound, tweak);
  double report = -1, end = -1;
  for (const auto& e : run.log) {
    if (e.kind == pc::CaptureEvent::Kind::Console &&
        e.text.find("Free EMS after loading") != std::string::npos)
      report = e.t;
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
       Clock::now() < deadline &&
       glimt.out().find("Free EMS after loading") == std::string::npos;) {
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
          picture.dac_at_start[i][c] = picture.dac_at_end[i][c] =
              uint8_t(refresh->palette[i][c] >> 2);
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
  // P resumes too, in the show. On a loaded host a key can be lost on its way: P is given
  // again while the title still says paused.
  auto resumed = Clock::now();
  for (int tries = 0; tries < 3; ++tries) {
    run.display.Tool({"xdotool", "key", "p"});
    resumed = Clock::now();
    run.glimt->Pump(2.0);
    // An empty title is a query that failed, not an answer: asked again.
    std::string title = run.Title();
    if (title.empty()) title = run.Title();
    if (!title.empty() && title.find("paused") == std::string::npos) break;
  }
  const auto end = run.WaitForOutput(kCreditsLine, show + 60);
  ASSERT_TRUE(end) << run.glimt->err();
  EXPECT_TRUE(run.glimt->WaitExit(10));
  EXPECT_EQ(run.glimt->code(), 0);
  const double pause = std::chrono::duration<double>(resumed - paused).count();
  const double took = std::chrono::duration<double>(*end - *report).count();
  std::printf("show %.3f s, paused %.3f s, run %.3f s: %+.3f s off\n", show, pause, took,
              took - show - pause);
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
// the cause in the sound library's words, without the library's own noise. Each way fails for
// certain, whatever sound server or card the machine has; a name with escape codes in it
// reaches the terminal escaped.
TEST(DesktopSmokeTest, NoSoundDeviceIsOneMessage) {
  struct NoOutputCase {
    const char* name;
    EnvChanges env;
    const char* line_start;  // of the one line on standard error
    const char* line_holds;
  };
  const NoOutputCase cases[] = {
      {"a driver SDL does not have", {{"SDL_AUDIODRIVER", "glimt-no-such-driver"}},
       "glimt: no sound output: ", "glimt-no-such-driver"},
      {"a device that cannot open",
       {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", "/nonexistent/glimt/sound.raw"}},
       "glimt: no sound output: ", ""},
      {"GLIMT_AUDIO_DEVICE names no output, with escape codes",
       {{"GLIMT_AUDIO_DEVICE", "\x1b]0;owned\x07\x1b[2J\xc2\x9b" "31m"}},
       "glimt: GLIMT_AUDIO_DEVICE='", "'\\x1B]0;owned\\x07\\x1B[2J\\x9B31m'"},
  };
  for (const NoOutputCase& c : cases) {
    SCOPED_TRACE(c.name);
    WindowedRun run(c.env);
    ASSERT_TRUE(run.Ready()) << "no window; stderr: " << (run.glimt ? run.glimt->err() : "");
    run.Press("Return");
    ASSERT_TRUE(run.glimt->WaitExit(30));
    EXPECT_EQ(run.glimt->code(), 0);
    EXPECT_NE(run.glimt->out().find(" SoundBlaster not found sorry ... "), std::string::npos);
    const std::string& err = run.glimt->err();
    EXPECT_EQ(err.rfind(c.line_start, 0), 0u) << err;
    EXPECT_GT(err.size(), std::strlen(c.line_start) + 1) << "the cause is named";
    EXPECT_NE(err.find(c.line_holds), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    EXPECT_TRUE(std::none_of(err.begin(), err.end() - 1,
                             [](char ch) { return ch == '\x1b' || ch == '\x07' || ch == '\x9b'; }))
        << "no control character reaches the terminal: " << err;
  }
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
  const char* err_holds = "";  // standard error says this
};

// Watches the child from before `start` runs (beside it, on a thread of its own); holds it
// still the moment its main thread has opened `name` (the system call has returned; nothing
// more of the program has run), runs `act`, and lets it go on. False when the child cannot be
// traced here, or opened no such file within `seconds`.
bool WhileHeldAfterOpening(pid_t pid, const std::string& name, double seconds,
                           const std::function<void()>& start, const std::function<void()>& act) {
  if (ptrace(PTRACE_SEIZE, pid, nullptr, PTRACE_O_TRACESYSGOOD) != 0) return false;
  int status = 0;
  ptrace(PTRACE_INTERRUPT, pid, nullptr, nullptr);
  if (waitpid(pid, &status, 0) != pid) return false;
  std::thread starting(start);
  bool opening = false, opened = false;
  int deliver = 0;  // a signal the child was about to get when it stopped
  for (const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
       Clock::now() < deadline;) {
    if (ptrace(PTRACE_SYSCALL, pid, nullptr, deliver) != 0) break;
    deliver = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) break;
    if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
      __ptrace_syscall_info info{};
      ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info);
      if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
        char path[64] = {};
        iovec local{path, sizeof path - 1},
            remote{reinterpret_cast<void*>(info.entry.args[1]), sizeof path - 1};
        opening = info.entry.nr == SYS_openat &&
                  process_vm_readv(pid, &local, 1, &remote, 1, 0) > 0 && name == path;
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
      {"closed standard output",
       {"sh", "-c", "exec \"$0\" >&-", GLIMT_BINARY},
       {},
       [&](WindowedRun& run) {
         run.Press("Return");
         run.glimt->Pump(3.0);
         run.display.Tool({"xdotool", "keydown", "Escape"});
       },
       false},
      // Frames drawn without waiting for the retrace: SIGTERM is taken within a frame.
      {"SIGTERM with /R",
       {GLIMT_BINARY, "/R"},
       {},
       [&](WindowedRun& run) {
         start_show(run);
         run.glimt->Signal(SIGTERM);
       },
       true,
       5},
      {"window closed with /R",
       {GLIMT_BINARY, "/R"},
       {},
       [&](WindowedRun& run) {
         start_show(run);
         run.display.Tool({"xdotool", "windowclose", run.window});
       },
       true,
       5},
      // SIGHUP, the terminal gone, is a stop as SIGTERM is.
      {"SIGHUP",
       {GLIMT_BINARY},
       {},
       [&](WindowedRun& run) {
         start_show(run);
         run.glimt->Signal(SIGHUP);
       },
       true,
       10},
      // Standard output into a pipe whose reader is gone: the first console line fails to go
      // out, which stops the show; the process is not killed by SIGPIPE. (bash hands on
      // glimt's exit code through pipefail.)
      {"standard output a pipe nobody reads",
       {"bash", "-c", "set -o pipefail; \"$0\" | true", GLIMT_BINARY},
       {},
       [&](WindowedRun& run) { run.Press("Return"); },
       false,
       15,
       "glimt: standard output: Broken pipe; the show ends\n"},
      // SDL's file output without a file name of the user's writes nowhere.
      {"disk sound output",
       {GLIMT_BINARY},
       {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", std::nullopt}},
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
    EXPECT_NE(run.glimt->err().find(c.err_holds), std::string::npos) << run.glimt->err();
    EXPECT_EQ(Files(run.dir.path()), std::vector<std::string>{})
        << "nothing is left in the current directory";
  }
  {
    SCOPED_TRACE("window closed while the module file is on disk");
    WindowedRun run;
    ASSERT_TRUE(run.Ready()) << "no window; stderr: " << (run.glimt ? run.glimt->err() : "");
    // A stop that comes while the module file is on disk is taken once the file is loaded
    // and removed: the window is closed the moment the file has been created.
    bool closed = false;
    const bool held = WhileHeldAfterOpening(
        run.glimt->pid(), "kordel.s3m", 20,
        [&] {
          run.display.Tool({"xdotool", "keydown", "Return"});
        },
        [&] { closed = SendWindowCloseRequest(run.display.name(), run.window); });
    run.display.Tool({"xdotool", "keyup", "Return"});
    if (!held) GTEST_SKIP() << "the program cannot be traced here (ptrace)";
    ASSERT_TRUE(closed);
    ASSERT_TRUE(run.glimt->WaitExit(60)) << "the run did not end";
    EXPECT_EQ(run.glimt->code(), 0) << run.glimt->err();
    EXPECT_EQ(run.glimt->out().find("Loading stoped"), std::string::npos) << run.glimt->out();
    EXPECT_NE(run.glimt->out().find(kCreditsLine), std::string::npos) << run.glimt->out();
    EXPECT_EQ(Files(run.dir.path()), std::vector<std::string>{})
        << "the module file was left behind";
  }
}

}  // namespace

namespace {

// A PulseAudio server of the test's own (its own runtime and config folders, one null sink at
// `rate` in floats, anonymous clients on its own socket), as whichever user runs the test;
// killed when dropped.
class PulseServer {
 public:
  explicit PulseServer(uint32_t rate) {
    if (dir_.path().empty()) return;
    const std::string runtime = dir_.path() + "/runtime";
    const std::string config = dir_.path() + "/config";
    if (mkdir(runtime.c_str(), 0700) != 0 || mkdir(config.c_str(), 0700) != 0) return;
    const std::string socket = runtime + "/native";
    const std::string client_config = dir_.path() + "/client.conf";
    if (FILE* f = std::fopen(client_config.c_str(), "w")) {
      std::fputs("autospawn = no\n", f);  // a client that misses this server starts no other
      std::fclose(f);
    }
    env_ = {{"HOME", dir_.path()},
            {"XDG_RUNTIME_DIR", runtime},
            {"XDG_CONFIG_HOME", config},
            {"PULSE_SERVER", "unix:" + socket},
            {"PULSE_CLIENTCONFIG", client_config}};
    server_ = std::make_unique<Child>(
        std::vector<std::string>{
            "pulseaudio", "--system=false", "-n", "--exit-idle-time=-1", "--daemonize=no",
            "--use-pid-file=false", "--log-target=stderr", "--log-level=error", "-L",
            "module-native-protocol-unix auth-anonymous=1 socket=" + socket, "-L",
            "module-null-sink sink_name=glimt_null format=float32le channels=2 rate=" +
                std::to_string(rate)},
        env_);
    for (auto deadline = Clock::now() + std::chrono::seconds(20); Clock::now() < deadline;) {
      if (server_->WaitExit(0.1)) break;
      if (RunTool({"pactl", "info"}, env_)) {
        ready_ = true;
        break;
      }
    }
  }
  bool Ready() const { return ready_; }
  // What a client needs to reach this server.
  const EnvChanges& Env() const { return env_; }
  std::string Log() const { return server_ ? server_->err() : "no server"; }

 private:
  ScratchDir dir_;
  EnvChanges env_;
  std::unique_ptr<Child> server_;
  bool ready_ = false;
};

// Interleaved stereo floats from a file, as one mono channel.
std::vector<float> ReadMonoFloats(const std::string& path) {
  const std::string data = ReadFile(path);
  std::vector<float> mono(data.size() / (2 * sizeof(float)));
  for (std::size_t i = 0; i < mono.size(); ++i) {
    float frame[2];
    std::memcpy(frame, data.data() + i * sizeof frame, sizeof frame);
    mono[i] = 0.5f * (frame[0] + frame[1]);
  }
  return mono;
}

struct Match {
  long at = -1;           // the sample of `heard` the window starts at
  double likeness = 0.0;  // normalised correlation: 1 for the same sound
};

// Where `window` is best found in `heard`, starting between samples `from` and `to`.
Match FindWindow(const std::vector<float>& heard, const float* window, std::size_t n, long from,
                 long to) {
  Match best;
  from = std::max(from, 0L);
  to = std::min(to, long(heard.size()) - long(n));
  if (from > to) return best;
  double window_energy = 0, energy = 0;
  for (std::size_t i = 0; i < n; ++i) {
    window_energy += double(window[i]) * window[i];
    energy += double(heard[std::size_t(from) + i]) * heard[std::size_t(from) + i];
  }
  for (long at = from; at <= to; ++at) {
    const float* h = heard.data() + at;
    float dot = 0;
    for (std::size_t i = 0; i < n; ++i) dot += window[i] * h[i];
    if (energy > 0) {
      const double likeness = dot / std::sqrt(window_energy * energy);
      if (likeness > best.likeness) best = {at, likeness};
    }
    // The energy under the window slides on by one sample.
    if (at < to) energy += double(h[n]) * h[n] - double(h[0]) * h[0];
  }
  return best;
}

// The loudness of `sound` in blocks of `block` samples (root mean square).
std::vector<float> Loudness(const std::vector<float>& sound, std::size_t block) {
  std::vector<float> loudness(sound.size() / block);
  for (std::size_t b = 0; b < loudness.size(); ++b) {
    double energy = 0;
    for (std::size_t i = b * block; i < (b + 1) * block; ++i) energy += double(sound[i]) * sound[i];
    loudness[b] = float(std::sqrt(energy / double(block)));
  }
  return loudness;
}

// The road a Linux desktop's sound takes: AUTODETECT SOUND through a PulseAudio server. The
// show ends when the capture machine says, and what the sink's monitor recorded is the song
// the capture mixes, at its pitch (short stretches of it match sample for sample) and at its
// length (each stretch lies where the clock says, from the first to the last).
TEST(DesktopSmokeTest, ThroughASoundServerTheSongPlaysAtItsPitchAndOnTime) {
  for (const char* tool : {"pulseaudio", "pactl", "parec"}) {
    if (!ToolInstalled(tool)) GTEST_SKIP() << tool << " is missing (scripts/install-deps --test)";
  }
  constexpr uint32_t kRate = 45454;  // the player's mix rate: nothing is resampled on the way
  std::vector<float> song;           // the capture's mix, mono, from the sound's start
  const double show = ShowSecondsAfterMemoryReport("auto", [&](pc::CaptureOptions& options) {
    options.on_sound = [&](const float* frames, std::size_t count, uint32_t rate, int channels) {
      if (rate != kRate || channels != 2) return;
      for (std::size_t i = 0; i < count; ++i)
        song.push_back(0.5f * (frames[2 * i] + frames[2 * i + 1]));
    };
  });
  ASSERT_GT(show, 100.0);
  ASSERT_GT(song.size(), std::size_t(show * kRate * 0.9)) << "the capture mixed at " << kRate;

  PulseServer pulse(kRate);
  ASSERT_TRUE(pulse.Ready()) << "PulseAudio did not start: " << pulse.Log();
  ScratchDir recordings;
  const std::string recording = recordings.path() + "/monitor.raw";
  Child parec({"sh", "-c",
               // Small fragments: what parec holds when it is stopped is lost.
               "exec parec --latency-msec=20 --device=glimt_null.monitor --raw --format=float32le"
               " --channels=2 --rate=" +
                   std::to_string(kRate) + " > \"$0\"",
               recording},
              pulse.Env());
  EnvChanges env = pulse.Env();
  env["SDL_AUDIODRIVER"] = "pulseaudio";
  WindowedRun run(env);
  ASSERT_TRUE(run.Ready()) << "no window; stderr: " << (run.glimt ? run.glimt->err() : "");
  run.Press("Return");  // AUTODETECT
  const auto report = run.WaitForOutput("Free EMS after loading", 30);
  ASSERT_TRUE(report) << run.glimt->out() << run.glimt->err();
  const auto end = run.WaitForOutput(kCreditsLine, show + 60);
  ASSERT_TRUE(end) << run.glimt->err();
  EXPECT_TRUE(run.glimt->WaitExit(10));
  EXPECT_EQ(run.glimt->code(), 0);
  EXPECT_EQ(run.glimt->err(), "");
  parec.Signal(SIGINT);
  EXPECT_TRUE(parec.WaitExit(10));

  const double took = std::chrono::duration<double>(*end - *report).count();
  std::printf("show %.3f s, run %.3f s: %+.3f s off\n", show, took, took - show);
  // Within a refresh a minute, and the test's own reach (the lines' times are taken as read).
  EXPECT_NEAR(took, show, show / 60 / 70.086 + 0.04);

  const std::vector<float> heard = ReadMonoFloats(recording);
  std::printf("recorded %.3f s\n", double(heard.size()) / kRate);
  // Where the song lies in the recording (the monitor may begin late): the first seconds'
  // loudness, in 10 ms blocks, found in the recording's, within ten seconds either way.
  constexpr std::size_t kBlock = kRate / 100;
  const std::vector<float> song_loudness = Loudness(song, kBlock);
  const std::vector<float> heard_loudness = Loudness(heard, kBlock);
  const Match rough = FindWindow(heard_loudness, song_loudness.data() + 500, 300, 0, 1500);
  ASSERT_GT(rough.likeness, 0.9) << "the song's first seconds are not in the recording";
  // Then stretches of 45 ms every ten seconds, sample for sample, where the clock puts them.
  constexpr std::size_t kWindow = 2048;
  long offset = (rough.at - 500) * long(kBlock);  // of the song's start in the recording
  bool anchored = false;
  int stretches = 0, alike = 0;
  double worst_shift = 0;
  for (double t = 5; t < show - 1; t += 10) {
    const std::size_t start = std::size_t(t * kRate);
    double energy = 0;
    for (std::size_t i = 0; i < kWindow; ++i) energy += double(song[start + i]) * song[start + i];
    if (std::sqrt(energy / kWindow) < 0.01) continue;  // too quiet to find
    const long expected = offset + long(start);
    const long reach = anchored ? long(0.4 * kRate) : long(2 * kBlock);
    const Match match =
        FindWindow(heard, song.data() + start, kWindow, expected - reach, expected + reach);
    ++stretches;
    if (match.likeness < 0.9) {
      std::printf("at %.0f s: best likeness %.3f\n", t, match.likeness);
      continue;
    }
    ++alike;
    if (!anchored) offset = match.at - long(start);
    anchored = true;
    const double shift = double(match.at - long(start) - offset) / kRate;
    if (std::abs(shift) > std::abs(worst_shift)) worst_shift = shift;
  }
  std::printf("%d of %d stretches alike; the song moved at most %+.3f s against the clock\n", alike,
              stretches, worst_shift);
  EXPECT_GE(stretches, 10) << "too few stretches loud enough to compare";
  EXPECT_GE(alike, stretches - stretches / 5) << "the recording is not the song at its pitch";
  // A sound server starved on a loaded host can hold a stretch back by a little more than the
  // device's lead; a song that drifted would be off by seconds at the end.
  EXPECT_LE(std::abs(worst_shift), 0.25) << "the song's length is not the clock's";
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

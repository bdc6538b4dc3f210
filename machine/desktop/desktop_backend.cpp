#include "machine/desktop/desktop_backend.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>

#include "machine/console.h"
#include "machine/desktop/sdl_keys.h"
#include "machine/display.h"

namespace desktop {
namespace {

constexpr double kRefreshSeconds = 1.0 / pc::kRefreshRate;  // the VGA's refresh period
constexpr double kLongestFreeze = 0.1;            // show a picture at least this often
constexpr double kSpinSeconds = 0.0002;           // below this a sleep may overshoot

double LocalTimeOfDay() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  const double fraction =
      std::chrono::duration<double>(now - std::chrono::system_clock::from_time_t(t)).count();
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + fraction;
}

// SDL falls back to an invisible off-screen display when no real one answers; a window nobody
// can see is no display, so those drivers serve only when asked for by name (SDL_VIDEODRIVER).
bool StartVideo(std::string& error) {
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (asked && *asked) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    error = SDL_GetError();
    return false;
  }
  const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
  const bool wayland_reachable = SDL_getenv("XDG_RUNTIME_DIR") || (wayland && *wayland == '/');
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const std::string name = SDL_GetVideoDriver(i);
    if (name == "offscreen" || name == "dummy" || name == "evdev") continue;
    if (name == "wayland" && !wayland_reachable) continue;  // it would only complain
    SDL_SetHint(SDL_HINT_VIDEODRIVER, name.c_str());
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    if (error.empty()) error = SDL_GetError();
  }
  if (error.empty()) error = "no display driver";
  return false;
}

bool IsFullScreenShortcut(const SDL_Keysym& key) {
  if (key.scancode == SDL_SCANCODE_F11) return true;
  const bool enter = key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER;
  return enter && (key.mod & KMOD_ALT);
}

}  // namespace

DesktopBackend::DesktopBackend()
    : start_(std::chrono::steady_clock::now()), time_of_day_(LocalTimeOfDay()) {
  // Ctrl+C and SIGTERM are ours (main turns them into Esc); SDL must not take them over.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}

DesktopBackend::~DesktopBackend() {
  sound_.Close();
  if (video_up_) {
    window_.Close();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
}

double DesktopBackend::Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void DesktopBackend::WaitUntil(double t) {
  // A stop signal holds Esc from the program's next wait on: what it does between two waits
  // (writing, loading and removing its module file) is done first.
  if (stop_requested_.load()) stop_due_ = true;
  for (;;) {
    const double left = t - Now();
    if (left <= 0.0) return;
    if (window_.IsOpen()) SDL_PumpEvents();  // keep the window responsive; Poll delivers
    if (left > kSpinSeconds) {
      std::this_thread::sleep_for(std::chrono::duration<double>(std::min(left, 0.010)));
    } else {
      std::this_thread::yield();  // the last moment, to be on time
    }
  }
}

bool DesktopBackend::NeedWindow() {
  if (window_.IsOpen()) return true;
  if (window_failed_) return false;
  std::string error;
  if (StartVideo(error)) {
    video_up_ = true;
    if (window_.Open(error)) {
      SDL_StopTextInput();  // keys are read as scan codes; no input method in between
      return true;
    }
  }
  window_failed_ = true;
  // What the screen held never showed; the one error line is all the program says.
  pc::ConsoleDropPending();
  std::fprintf(stderr, "glimt: cannot open a window: %s\n", error.c_str());
  std::fflush(stderr);
  pc::EndProgram(1);
}

void DesktopBackend::VideoModeChanged(uint8_t mode) {
  (void)mode;  // the picture of the next refresh shows it
  NeedWindow();
}

void DesktopBackend::HoldEscapeOnce() {
  if (escape_held_) return;
  escape_held_ = true;
  pc::HoldEscape();
}

void DesktopBackend::Poll() {
  if (stop_due_) HoldEscapeOnce();
  if (!window_.IsOpen()) return;
  SDL_Event event;
  while (SDL_PollEvent(&event)) HandleEvent(event);
}

void DesktopBackend::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      window_.Hide();
      HoldEscapeOnce();
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
        window_.Hide();
        HoldEscapeOnce();
      } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                 event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        window_.Repaint();
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      DeliverKey(event.key);
      break;
    default:
      break;
  }
}

void DesktopBackend::DeliverKey(const SDL_KeyboardEvent& key) {
  const SDL_Scancode code = key.keysym.scancode;
  if (code < 0 || code >= SDL_NUM_SCANCODES) return;
  const bool pressed = key.type == SDL_KEYDOWN;
  // The full-screen shortcuts belong to the window: neither press, repeat nor release of the
  // key that triggers one reaches the PC.
  if (pressed && !swallowed_[code] && IsFullScreenShortcut(key.keysym)) {
    swallowed_[code] = true;
    window_.ToggleFullScreen();
    return;
  }
  if (swallowed_[code]) {
    if (!pressed) swallowed_[code] = false;
    return;
  }
  const uint8_t scan = ScanCodeOf(code);
  if (scan == 0) return;
  if (code == SDL_SCANCODE_PAUSE) {
    // Pause sends its whole sequence on the press and nothing on the release; the last
    // byte, C5h, is what port 60h keeps.
    if (pressed && !key.repeat) pc::KeyEvent(scan, false, 0);
    return;
  }
  // A repeat is a press again, as a real keyboard's typematic sends it.
  pc::KeyEvent(scan, pressed, pressed ? BiosKeyOf(code, key.keysym.mod) : 0);
}

bool DesktopBackend::RunningLate(uint64_t index, double now) {
  const double due = static_cast<double>(index) * kRefreshSeconds;
  if (!refresh_seen_ || now - due < refresh_offset_) refresh_offset_ = now - due;
  refresh_seen_ = true;
  return now - (refresh_offset_ + due) > kRefreshSeconds;
}

void DesktopBackend::RefreshEnded(const pc::Picture& picture, uint64_t index) {
  if (!NeedWindow()) return;
  const double now = Now();
  // A slow renderer drops pictures instead of holding the emulated clock back.
  if (RunningLate(index, now) && now - last_shown_ < kLongestFreeze) return;
  int width = 0, height = 0;
  pc::ComposePicture(picture, pixels_, width, height);
  window_.Show(pixels_.data(), width, height);
  last_shown_ = Now();
}

void DesktopBackend::ConsoleLine(std::string_view utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace desktop

#include "hosts/desktop/desktop_backend.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include "pc/console.h"
#ifdef _WIN32
#include "pc/standard_streams.h"
#endif
#include "hosts/desktop/gl_probe.h"
#include "hosts/desktop/screenshots.h"
#include "hosts/desktop/sdl_keys.h"
#include "hosts/desktop/window_identity.h"
#include "hosts/desktop/x11_watch.h"
#include "picture/compose.h"

namespace desktop {
namespace {

constexpr double kRefreshSeconds = 1.0 / pc::kRefreshRate;  // the VGA's refresh period
constexpr double kLongestFreeze = 0.1;            // show a picture at least this often
constexpr double kSpinSeconds = 0.0002;           // below this a sleep may overshoot
constexpr auto kTitleNoteTime = std::chrono::seconds(4);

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

// "DISPLAY=:0" or "DISPLAY is not set", for the line that says why no window opened.
std::string DisplayVariable() {
  const char* display = SDL_getenv("DISPLAY");
  return display && *display ? std::string("DISPLAY=") + display : "DISPLAY is not set";
}

bool IsFullScreenShortcut(const SDL_Keysym& key) {
  if (key.scancode == SDL_SCANCODE_F11) return true;
  const bool enter = key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER;
  return enter && (key.mod & KMOD_ALT);
}

// True when the program left the text screen with nothing on it to read (Esc in the menu
// clears it before the program ends).
bool TextScreenBlank() {
  if (pc::VideoMode() != pc::kTextMode) return false;
  const uint8_t* cells = pc::TextMemory();
  for (int i = 0; i < pc::kTextColumns * pc::kTextRows * 2; i += 2)
    if (cells[i] != ' ' && cells[i] != 0) return false;
  return true;
}

}  // namespace

DesktopBackend::DesktopBackend()
    : start_(std::chrono::steady_clock::now()), time_of_day_(LocalTimeOfDay()) {
  // Ctrl+C and SIGTERM are ours (main turns them into Esc); SDL must not take them over.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  NameApplication();
}

DesktopBackend::~DesktopBackend() {
  sound_.Close();
  if (X11WindowLost()) {
    // SDL's video would only talk to a dead window or connection, and once SDL has put back
    // Xlib's own error handler, the answer would end the process.
    window_.Abandon();
    return;
  }
  if (video_up_) {
    window_.Close();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
}

double DesktopBackend::Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count() -
         paused_seconds_;
}

void DesktopBackend::WaitUntil(double t) {
  TakePendingStop();
  for (;;) {
    const double left = t - Now();
    if (left <= 0.0) return;
    if (window_.IsOpen() && !window_lost_) SDL_PumpEvents();  // responsive; Poll delivers
    if (left > kSpinSeconds) {
      std::this_thread::sleep_for(std::chrono::duration<double>(std::min(left, 0.010)));
    } else {
      std::this_thread::yield();  // the last moment, to be on time
    }
  }
}

bool DesktopBackend::NeedWindow() {
  if (window_.IsOpen() || window_lost_) return true;
  if (window_failed_) return false;
  std::string error;
  // The probe's child starts up beside our own video and window; the renderer waits for it
  // only where the display's extensions leave a doubt.
  GlProbe probe;
  probe.Start();
  if (StartVideo(error)) {
    video_up_ = true;
    if (window_.Open(error, [&](SDL_Window* window) { return probe.OnlySoftwareOpenGl(window); })) {
      WatchX11(window_.Handle());
      SetWindowIcon(window_.Handle());
      SDL_StopTextInput();  // keys are read as scan codes; no input method in between
      return true;
    }
  }
  window_failed_ = true;
  // What the screen held never showed; the one error line is all the program says.
  pc::ConsoleDropPending();
  std::fprintf(stderr, "glimt: cannot open a window: %s (%s)\n", error.c_str(),
               DisplayVariable().c_str());
  std::fflush(stderr);
  pc::EndProgram(1);
}

void DesktopBackend::VideoModeChanged(uint8_t mode) {
  (void)mode;  // the picture of the next refresh shows it
  NeedWindow();
}

// A stop (a signal, the window closed or taken away) holds Esc from the program's next wait or
// its next refresh in mode 13h on, never in the middle of what it does between two of them:
// writing, loading and removing its module file (in text mode, without a wait) is done first.
void DesktopBackend::TakePendingStop() {
  if (stop_pending_ || stop_requested_.load()) stop_due_ = true;
}

void DesktopBackend::HoldEscapeOnce() {
  if (escape_held_) return;
  escape_held_ = true;
  pc::HoldEscape();
}

void DesktopBackend::Poll() {
  if (stop_due_) HoldEscapeOnce();
  if (window_lost_) return;
  if (X11WindowLost()) {
    // Taken away by another program: the show ends as if the window were closed.
    window_lost_ = true;
    stop_pending_ = true;
    return;
  }
  if (!window_.IsOpen()) return;
  SDL_Event event;
  while (SDL_PollEvent(&event)) HandleEvent(event);
  if (pause_requested_) RunPaused();
  UpdateTitle();
}

void DesktopBackend::RunPaused() {
  pause_requested_ = false;
  paused_ = true;
  const auto began = std::chrono::steady_clock::now();
  sound_.Pause(true);
  UpdateTitle();
  // Nothing of the PC moves meanwhile: the program is held inside this call.
  while (paused_ && !escape_held_ && !stop_pending_ && !stop_requested_.load() &&
         !X11WindowLost()) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, 100)) HandleEvent(event);
    UpdateTitle();
  }
  paused_ = false;
  paused_seconds_ +=
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  sound_.Pause(false);
  UpdateTitle();
}

void DesktopBackend::UpdateTitle() {
  if (!title_note_.empty() && std::chrono::steady_clock::now() >= title_note_until_)
    title_note_.clear();
  std::string title = "GLIMT";
  if (paused_) title += " - paused";
  if (end_screen_) title += " - press a key or click to close";
  if (!title_note_.empty()) title += " - " + title_note_;
  if (title == title_) return;
  title_ = title;
  window_.SetTitle(title);
}

void DesktopBackend::SaveScreenshot() {
  if (!have_picture_) return;
  std::vector<uint32_t> shown;
  int width = 0, height = 0;
  if (!window_.ReadShown(shown, width, height)) shown.clear();
  std::string saved, folder, error;
  if (desktop::SaveScreenshot(last_picture_, shown, width, height, saved, folder, error)) {
    title_note_ = "saved " + saved + " in " + folder;
    title_note_until_ = std::chrono::steady_clock::now() + kTitleNoteTime;
  } else {
    std::fprintf(stderr, "glimt: screenshot not saved: %s\n", error.c_str());
    std::fflush(stderr);
  }
  UpdateTitle();
}

void DesktopBackend::SoundLost() {
  if (!sound_.FallBackToSilence()) return;
  std::fprintf(stderr, "glimt: the sound output was lost; the show goes on without sound\n");
  std::fflush(stderr);
}

void DesktopBackend::ShowEndScreen() {
  if (!window_.IsOpen() || window_lost_ || X11WindowLost()) return;
  if (stop_pending_ || stop_requested_.load() || escape_held_ || TextScreenBlank()) return;
  end_screen_ = true;
  UpdateTitle();
  // The machine goes on refreshing the screen as DOS would after the program: the picture
  // stays, the cursor blinks, and the window's events are read at every refresh.
  try {
    while (!end_screen_closed_ && !stop_pending_ && !stop_requested_.load() && !X11WindowLost())
      pc::WaitVerticalRetrace();
  } catch (const pc::ProgramEnd&) {
    // Nothing of the program runs any more; an end from the machine only closes the screen.
  }
  end_screen_ = false;
}

bool DesktopBackend::ClosesEndScreen(const SDL_Event& event) const {
  if (!end_screen_) return false;
  if (event.type == SDL_MOUSEBUTTONDOWN) return true;
  if (event.type != SDL_KEYDOWN || event.key.repeat) return false;
  // A key held since the show (Esc to skip it) only repeats; modifiers alone start the
  // window's own shortcuts, which stay usable on the end screen.
  switch (event.key.keysym.scancode) {
    case SDL_SCANCODE_LSHIFT: case SDL_SCANCODE_RSHIFT: case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL: case SDL_SCANCODE_LALT: case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_LGUI: case SDL_SCANCODE_RGUI: case SDL_SCANCODE_F11:
    case SDL_SCANCODE_F12: case SDL_SCANCODE_PRINTSCREEN:
      return false;
    default:
      return !IsFullScreenShortcut(event.key.keysym);
  }
}

void DesktopBackend::HandleEvent(const SDL_Event& event) {
  if (ClosesEndScreen(event)) {
    end_screen_closed_ = true;
    return;
  }
  switch (event.type) {
    case SDL_QUIT:
      window_.Hide();
      stop_pending_ = true;
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
        window_.Hide();
        stop_pending_ = true;
      } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                 event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        window_.Repaint();
      }
      break;
    case SDL_AUDIODEVICEREMOVED:
      if (!event.adevice.iscapture && sound_.IsDevice(event.adevice.which)) SoundLost();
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
  // Screenshots and pause are the window's too. P pauses only in the show: the menu and the
  // sound dialogue (text mode) take it as a key.
  const bool pause_key = code == SDL_SCANCODE_PAUSE ||
                         (code == SDL_SCANCODE_P && pc::VideoMode() == pc::kGraphicsMode &&
                          (key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) == 0);
  if (pressed && !key.repeat && (code == SDL_SCANCODE_F12 || code == SDL_SCANCODE_PRINTSCREEN)) {
    swallowed_[code] = true;
    SaveScreenshot();
    return;
  }
  if (pressed && !key.repeat && pause_key) {
    swallowed_[code] = true;
    if (paused_) paused_ = false;
    else pause_requested_ = true;
    return;
  }
  if (paused_ && code == SDL_SCANCODE_ESCAPE) paused_ = false;  // Esc ends a pause, and goes on
  const uint8_t scan = ScanCodeOf(code);
  if (scan == 0) return;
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
  // A show that does not wait for the retrace (/R) still ends within a frame of a stop.
  if (picture.mode == pc::kGraphicsMode) TakePendingStop();
  if (window_lost_ || !NeedWindow()) return;
  const double now = Now();
  // A slow renderer drops pictures instead of holding the emulated clock back.
  if (RunningLate(index, now) && now - last_shown_ < kLongestFreeze) return;
  int width = 0, height = 0;
  pc::ComposePicture(picture, pixels_, width, height);
  last_picture_ = picture;
  have_picture_ = true;
  // A picture like the last one needs no drawing: a still screen costs next to nothing.
  if (pixels_ == shown_pixels_ && !repaint_needed_) return;
  window_.Show(pixels_.data(), width, height);
  std::swap(pixels_, shown_pixels_);
  repaint_needed_ = false;
  last_shown_ = Now();
}

void DesktopBackend::ConsoleLine(std::string_view utf8) {
  if (console_lost_) return;
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fputc('\n', stdout);
#ifdef _WIN32
  // Started without a console: the window title carries the line for a few seconds.
  if (pc::StandardOutputUnseen() && utf8.find_first_not_of(' ') != std::string_view::npos) {
    title_note_ = std::string(utf8);
    title_note_until_ = std::chrono::steady_clock::now() + kTitleNoteTime;
    if (window_.IsOpen()) UpdateTitle();
  }
#endif
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return;
  // Nobody reads the console any more (a pipe closed, a disk full): that is a stop, as
  // Ctrl+C is, and the show ends on the screen with its credits line.
  const int cause = errno;
  console_lost_ = true;
  std::fprintf(stderr, "glimt: standard output: %s; the show ends\n", std::strerror(cause));
  std::fflush(stderr);
  RequestStop();
}

}  // namespace desktop

// The desktop machine behind `glimt`: the wall clock, a window that opens when the program
// first needs the display, SDL key events as PC scan codes, and the system's sound outputs.
// Everything a DOS program can observe of the PC is kept above it, in pc/.
#pragma once

#include <SDL.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/backend.h"
#include "picture/compose.h"
#include "hosts/desktop/sdl_sound.h"
#include "hosts/desktop/sharp_window.h"

namespace desktop {

class DesktopBackend final : public pc::Backend {
 public:
  DesktopBackend();
  ~DesktopBackend() override;

  // Safe in a signal handler: Esc is held down from the program's next wait on, so the show
  // ends as with Esc.
  static void RequestStop() { stop_requested_.store(true); }

  // Once the program has ended: the window keeps its text screen as the program left it, the
  // cursor blinking, until a key, a click or closing the window. Nothing is shown when no
  // window was open, when the window was closed, taken away or a stop signal ended the run,
  // or when the program left a blank screen.
  void ShowEndScreen();

  double Now() override;
  void WaitUntil(double t) override;
  double TimeOfDayAtStart() override { return time_of_day_; }
  void VideoModeChanged(uint8_t mode) override;
  void Poll() override;
  void RefreshEnded(const pc::Picture& picture, uint64_t index) override;
  void ConsoleLine(std::string_view utf8) override;

  int SoundOutputCount() override { return sound_.OutputCount(); }
  std::string SoundOutputName(int index) override { return sound_.OutputName(index); }
  uint32_t SoundOutputMaxRate(pc::SoundOutput kind, int index) override {
    return sound_.MaxRate(kind, index);
  }
  bool OpenSound(pc::SoundOutput kind, int index, uint32_t& rate, bool& stereo) override {
    return sound_.Open(kind, index, rate, stereo, Now());
  }
  std::size_t SoundFramesWanted() override { return sound_.FramesWanted(Now()); }
  void SoundWrite(const float* frames, std::size_t count) override { sound_.Write(frames, count); }
  uint64_t SoundFramesHeard() override { return sound_.FramesHeard(Now()); }
  void CloseSound() override { sound_.Close(); }

 private:
  // Opens the window the first time the display is needed; without a display, reports the
  // reason and ends the program with exit code 1. False when the window could not be opened.
  bool NeedWindow();
  void HandleEvent(const SDL_Event& event);
  void DeliverKey(const SDL_KeyboardEvent& key);
  // True when a key or click closes the end screen (a fresh press, no repeat or modifier).
  bool ClosesEndScreen(const SDL_Event& event) const;
  void HoldEscapeOnce();
  void TakePendingStop();
  // True when refresh `index` arrives later than one refresh after its due time, so that a
  // newer picture is on its way and this one may be dropped.
  bool RunningLate(uint64_t index, double now);
  // Holds the whole PC still until Pause (or P, or Esc, or closing the window) comes again.
  void RunPaused();
  void SaveScreenshot();
  // The window title: "GLIMT", with a note for a few seconds after a screenshot, "paused", or
  // how to close the end screen.
  void UpdateTitle();
  void SoundLost();

  static inline std::atomic<bool> stop_requested_{false};

  std::chrono::steady_clock::time_point start_;
  double paused_seconds_ = 0.0;  // wall time spent paused, which the emulated clock skips
  bool pause_requested_ = false, paused_ = false;
  std::string title_, title_note_;
  std::chrono::steady_clock::time_point title_note_until_;
  double time_of_day_ = 0.0;
  bool video_up_ = false, window_failed_ = false;
  bool escape_held_ = false;
  bool window_lost_ = false;  // destroyed or disconnected by another program
  bool stop_pending_ = false;  // the window was closed or taken away
  bool stop_due_ = false;      // a stop came before the program's last wait: Esc is held
  bool end_screen_ = false, end_screen_closed_ = false;
  SharpWindow window_;
  SdlSound sound_;
  std::vector<uint32_t> pixels_, shown_pixels_;  // composed now, and last sent to the window
  bool repaint_needed_ = true;
  pc::Picture last_picture_;  // the refresh on screen, for screenshots
  bool have_picture_ = false;
  double refresh_offset_ = 0.0;  // the earliest seen (arrival - index / rate)
  bool refresh_seen_ = false;
  double last_shown_ = 0.0;
  std::array<bool, SDL_NUM_SCANCODES> swallowed_{};  // window shortcuts held down
};

}  // namespace desktop

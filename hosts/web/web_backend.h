// The web machine behind the page: the clock from performance.now(), the canvas, the browser's
// key events as PC scan codes (the shared key table), and Web Audio. The program's waits yield
// to the browser through Asyncify, so everything above the machine runs as it does on the desktop.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "pc/backend.h"
#include "pc/refresh.h"
#include "hosts/web/canvas_view.h"
#include "hosts/web/touch_input.h"
#include "hosts/web/web_audio.h"

namespace web {

class WebBackend final : public pc::Backend {
 public:
  WebBackend();
  ~WebBackend() override;

  double Now() override;
  void WaitUntil(double t) override;
  double TimeOfDayAtStart() override { return time_of_day_; }
  void Poll() override;
  void RefreshEnded(const pc::Picture& picture, uint64_t index) override;
  void ConsoleLine(std::string_view utf8) override;
  // The page shows the running scene in its body's data-scene (for tests and the curious).
  void SceneChanged(pc::SceneEvent event, int scene, uint16_t order, uint8_t row) override;

  int SoundOutputCount() override { return audio_.OutputCount(); }
  std::string SoundOutputName(int index) override { return audio_.OutputName(index); }
  uint32_t SoundOutputMaxRate(pc::SoundOutput kind, int index) override {
    return audio_.MaxRate(kind, index);
  }
  bool OpenSound(pc::SoundOutput kind, int index, uint32_t& rate, bool& stereo) override {
    return audio_.Open(kind, index, rate, stereo, Now());
  }
  std::size_t SoundFramesWanted() override { return audio_.FramesWanted(Now()); }
  void SoundWrite(const float* frames, std::size_t count) override { audio_.Write(frames, count); }
  uint64_t SoundFramesHeard() override { return audio_.FramesHeard(Now()); }
  void CloseSound() override { audio_.Close(); }

  // The browser's events, from the html5 callbacks. True when the page keeps the event.
  bool OnKey(const char* code, bool pressed, bool repeat, bool shift, bool ctrl, bool alt,
             bool meta);
  void OnClick() { audio_.Gesture(); }
  // A tap on the picture at (x, y), 0..1 across and down; Esc held by a long press or not.
  void OnTap(double x, double y) { touch_.Tap(x, y); }
  void OnTouchEscape(bool down) { touch_.HoldEscape(down, Now()); }

 private:

  double start_ = 0.0;  // performance.now() at power-on, in seconds
  double time_of_day_ = 0.0;
  bool yielded_since_refresh_ = false;  // the browser has run since the last refresh ended
  CanvasView view_;
  WebAudio audio_;
  TouchInput touch_;
  std::vector<uint32_t> pixels_;
  pc::Picture shown_;  // the last picture composed
  bool shown_any_ = false;
  std::vector<TimedKey> keys_;  // arrived while the program waited; delivered by Poll when due
  std::string_view page_state_;  // what the page was last told the screen shows
  bool show_started_ = false;
  std::array<bool, 256> swallowed_{};  // the full-screen shortcut's keys held down
};

}  // namespace web

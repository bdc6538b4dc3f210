// Taps and long presses on the page's picture (touch, pen or mouse), answered as a person at the
// keyboard would answer the same screen: a tap on a caption of the sound menu holds Up or Down
// until the band lies on it, then presses Enter; a tap on a numbered line of the sound dialogue
// types that number and Enter; in the show a long press, or the page's Esc button, holds Esc.
// A double tap toggles full screen. The page's pointer events arrive through glimt_touch_*.
#pragma once

#include <cstdint>
#include <vector>

#include "picture/compose.h"

namespace web {

// A key event for the PC, delivered once the clock reaches `due`.
struct TimedKey {
  double due;
  uint8_t scan;
  bool pressed;
  uint16_t bios_key;  // queued for INT 16h with a press; 0: none
};

// What the screen shows, as far as taps are concerned.
enum class ScreenKind { Menu, OutputList, OtherText, Graphics };

class TouchInput {
 public:
  // Starts following the canvas's pointer events and the page's #esc button; the keys the
  // taps stand for go to `keys`.
  void Open(std::vector<TimedKey>* keys);
  // A tap at (x, y), each 0..1 across and down the picture; answered at the next refresh.
  void Tap(double x, double y);
  // A long press, or the Esc button, began (or ended).
  void HoldEscape(bool down, double now);
  // After every refresh: moves the menu's band toward a tapped caption. Returns what is shown.
  ScreenKind Refresh(const pc::Picture& picture, double now);

 private:
  struct PendingTap {
    bool pending = false;
    double x = 0, y = 0;
  };
  struct Steering {
    bool active = false;
    int choice = 0;         // the tapped caption's SoundChoice: 3 AUTODETECT, 2 MANUAL, 1 NO SOUND
    uint8_t held_scan = 0;  // Up or Down while held, else 0
    int refreshes = 0;      // since the tap
  };
  // A key pressed at `at` and, unless `hold` is negative, let go `hold` seconds later.
  void Press(double at, uint8_t scan, uint16_t bios_key, double hold);
  // One refresh of moving the band toward the tapped caption, then Enter.
  void Steer(const pc::Picture& picture, ScreenKind kind, double now);

  std::vector<TimedKey>* keys_ = nullptr;
  PendingTap tap_;  // answered at the next refresh, with the screen it shows
  Steering steering_;
  bool escape_held_ = false;
};

}  // namespace web

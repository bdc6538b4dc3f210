#include "hosts/web/touch_input.h"

#include <emscripten.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "pc/pc.h"

namespace web {
namespace {

constexpr uint16_t kBiosEnter = 0x1C0D, kBiosEsc = 0x011B, kBiosUp = 0x4800, kBiosDown = 0x5000;
constexpr double kKeyHold = 0.1;  // a tapped key is held this long, as a finger presses it

// The menu's band lies on a caption at these offsets (scan lines from the top to the band's
// first line, less two): AUTODETECT at selector 6.0, SET MANUAL near 3.1, NO SOUND at 0.0.
// Index: SoundChoice.
constexpr int kBandTarget[4] = {0, 250, 126, 1};
constexpr int kBandSlack = 6;         // close enough: less than half a text row
constexpr int kSteeringRefreshes = 200;  // the band crosses the screen in about 60

// Pointer events on the canvas: a tap (short, still) goes to glimt_touch_tap unless a second
// follows within the double-tap time, which toggles full screen instead; a long press in the
// show holds Esc until the finger lifts. The page's #esc button holds Esc while pressed. Every
// release is a user gesture the page may start its sound on.
EM_JS(void, glimt_touch_listen, (), {
  const canvas = document.getElementById('screen');
  if (!canvas) return;
  const LONG_PRESS_MS = 500, DOUBLE_TAP_MS = 300, STILL_PX = 12;
  let down = null, pendingTap = null, lastTap = null;
  const inShow = function() { return document.body.dataset.state === 'show'; };
  // The position on the 4:3 picture, which the canvas letterboxes when its shape differs.
  const onPicture = function(e) {
    const r = canvas.getBoundingClientRect();
    let w = r.width, h = r.width * 3 / 4;
    if (h > r.height) { h = r.height; w = h * 4 / 3; }
    const x = (e.clientX - r.left - (r.width - w) / 2) / w;
    const y = (e.clientY - r.top - (r.height - h) / 2) / h;
    return x >= 0 && x < 1 && y >= 0 && y < 1 ? [x, y] : null;
  };
  const escape = function(held) { Module._glimt_touch_escape(held ? 1 : 0); };
  canvas.addEventListener('pointerdown', function(e) {
    if (e.pointerType === 'touch') document.body.dataset.touch = '1';
    if (!e.isPrimary || e.button > 0) return;
    const press = {x: e.clientX, y: e.clientY, at: e.timeStamp, long: false, timer: 0};
    press.timer = setTimeout(function() {
      if (down !== press || !inShow()) return;
      press.long = true;
      escape(true);
    }, LONG_PRESS_MS);
    down = press;
    try { canvas.setPointerCapture(e.pointerId); } catch (err) {}
  });
  const moved = function(e, p) { return Math.hypot(e.clientX - p.x, e.clientY - p.y) > STILL_PX; };
  canvas.addEventListener('pointermove', function(e) {
    if (down && !down.long && moved(e, down)) { clearTimeout(down.timer); down.timer = 0; }
  });
  canvas.addEventListener('pointerup', function(e) {
    const press = down;
    down = null;
    if (!press) return;
    clearTimeout(press.timer);
    Module._glimt_touch_gesture();
    if (press.long) { escape(false); return; }
    if (moved(e, press) || e.timeStamp - press.at >= LONG_PRESS_MS) return;
    if (pendingTap && e.timeStamp - lastTap.at < DOUBLE_TAP_MS + 200 && !moved(e, lastTap)) {
      clearTimeout(pendingTap);
      pendingTap = null;
      Module.glimtToggleFullScreen();
      return;
    }
    const where = onPicture(e);
    lastTap = {x: e.clientX, y: e.clientY, at: e.timeStamp};
    pendingTap = setTimeout(function() {
      pendingTap = null;
      if (where) Module._glimt_touch_tap(where[0], where[1]);
    }, DOUBLE_TAP_MS);
  });
  canvas.addEventListener('pointercancel', function() {
    if (down && down.long) escape(false);
    if (down) clearTimeout(down.timer);
    down = null;
  });
  // A long press must not open the browser's menu for the picture.
  canvas.addEventListener('contextmenu', function(e) { e.preventDefault(); });
  const button = document.getElementById('esc');
  if (button) {
    button.addEventListener('pointerdown', function(e) {
      e.preventDefault();
      try { button.setPointerCapture(e.pointerId); } catch (err) {}
      escape(true);
    });
    const up = function() { Module._glimt_touch_gesture(); escape(false); };
    button.addEventListener('pointerup', up);
    button.addEventListener('pointercancel', up);
    button.addEventListener('contextmenu', function(e) { e.preventDefault(); });
  }
});

// A row of the text screen as its characters.
std::string_view TextRow(const pc::Picture& picture, int row, char (&out)[pc::kTextColumns]) {
  for (int column = 0; column < pc::kTextColumns; ++column)
    out[column] = char(picture.text[std::size_t(row * pc::kTextColumns + column) * 2]);
  return std::string_view(out, pc::kTextColumns);
}

// The SoundChoice whose label the menu shows at column 60 of row 24, or 0 when none does.
int MenuLabelChoice(const pc::Picture& picture) {
  char row[pc::kTextColumns];
  const std::string_view label = TextRow(picture, 23, row).substr(59, 16);
  if (label == "AUTODETECT SOUND") return 3;
  if (label == "MANUAL SOUND    ") return 2;
  if (label == "NO SOUND        ") return 1;
  return 0;
}

// The number a line of the sound dialogue's list starts with ("  1 - ..."), or -1.
int ListedNumber(const pc::Picture& picture, int row) {
  char text[pc::kTextColumns];
  std::string_view line = TextRow(picture, row, text);
  const std::size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos || start > 8) return -1;
  std::size_t end = start;
  while (end < line.size() && end - start < 3 && line[end] >= '0' && line[end] <= '9') ++end;
  if (end == start || line.substr(end, 3) != " - ") return -1;
  return std::atoi(std::string(line.substr(start, end - start)).c_str());
}

// The band's offset: the first change of DAC entry 0 shows from line offset + 2; -1 if none.
int BandOffset(const pc::Picture& picture) {
  for (const pc::DacWrite& write : picture.dac_writes)
    if (write.index == 0) return int(write.line) - 2;
  return -1;
}

// The caption under a tap at `y` (0..1 down the screen), by thirds that meet halfway between.
int CaptionChoice(double y) {
  const int row = int(y * pc::kTextRows);
  return row < 8 ? 3 : row < 16 ? 2 : 1;
}

ScreenKind Classify(const pc::Picture& picture) {
  if (picture.mode != pc::kTextMode) return ScreenKind::Graphics;
  if (MenuLabelChoice(picture) != 0) return ScreenKind::Menu;
  for (int row = 0; row < pc::kTextRows; ++row)
    if (ListedNumber(picture, row) >= 0) return ScreenKind::OutputList;
  return ScreenKind::OtherText;
}

}  // namespace

void TouchInput::Open(std::vector<TimedKey>* keys) {
  keys_ = keys;
  glimt_touch_listen();
}

void TouchInput::Press(double at, uint8_t scan, uint16_t bios_key, double hold) {
  keys_->push_back({at, scan, true, bios_key});
  if (hold >= 0) keys_->push_back({at + hold, scan, false, 0});
}

void TouchInput::Tap(double x, double y) {
  tap_ = {true, x, y};
}

void TouchInput::HoldEscape(bool down, double now) {
  if (down == escape_held_) return;
  escape_held_ = down;
  if (down) {
    Press(now, pc::kScanEsc, kBiosEsc, -1);
  } else {
    keys_->push_back({now, pc::kScanEsc, false, 0});
  }
}

ScreenKind TouchInput::Refresh(const pc::Picture& picture, double now) {
  const ScreenKind kind = Classify(picture);
  if (tap_.pending) {
    tap_.pending = false;
    if (kind == ScreenKind::Menu) {
      if (steering_.held_scan) keys_->push_back({now, steering_.held_scan, false, 0});
      steering_ = {true, CaptionChoice(tap_.y), 0, 0};
    } else if (kind == ScreenKind::OutputList) {
      const int number = ListedNumber(picture, int(tap_.y * pc::kTextRows));
      if (number >= 0) {
        // Typed as a person types: each digit pressed and let go, then Enter.
        double at = now;
        for (char digit : std::to_string(number)) {
          const uint8_t scan = digit == '0' ? 11 : uint8_t(digit - '1' + 2);
          Press(at, scan, uint16_t(scan << 8 | uint8_t(digit)), kKeyHold / 2);
          at += kKeyHold;
        }
        Press(at, pc::kScanEnter, kBiosEnter, kKeyHold);
      }
    }
  }
  if (steering_.active) Steer(picture, kind, now);
  return kind;
}

void TouchInput::Steer(const pc::Picture& picture, ScreenKind kind, double now) {
  Steering& s = steering_;
  const int offset = BandOffset(picture);
  if (kind != ScreenKind::Menu || offset < 0 || ++s.refreshes > kSteeringRefreshes) {
    // The menu has gone (a key was faster), or the band does not follow: let go.
    if (s.held_scan) keys_->push_back({now, s.held_scan, false, 0});
    s = {};
    return;
  }
  const int target = kBandTarget[s.choice];
  // Down moves the band down the screen (larger offsets), Up moves it up.
  const bool there = s.held_scan == pc::kScanDown ? offset >= target - kBandSlack
                   : s.held_scan == pc::kScanUp   ? offset <= target + kBandSlack
                                                  : std::abs(offset - target) <= kBandSlack;
  if (there && MenuLabelChoice(picture) == s.choice) {
    if (s.held_scan) keys_->push_back({now, s.held_scan, false, 0});
    Press(now, pc::kScanEnter, kBiosEnter, kKeyHold);
    s = {};
  } else if (!s.held_scan) {
    s.held_scan = offset < target ? pc::kScanDown : pc::kScanUp;
    Press(now, s.held_scan, s.held_scan == pc::kScanDown ? kBiosDown : kBiosUp, -1);
  }
}

}  // namespace web

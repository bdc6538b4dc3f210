#include "hosts/web/web_backend.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cmath>

#include "picture/compose.h"
#include "pc/keyboard_table.h"
#include "pc/pc.h"
#include "hosts/web/browser.h"

namespace web {
namespace {

constexpr uint16_t kUsageEnter = 0x28, kUsageNumpadEnter = 0x58, kUsageF11 = 0x44;

// The lock states are not in html5's key event: a listener ahead of it (capture phase,
// registered first) reads them from every key event.
EM_JS(void, glimt_follow_locks, (), {
  Module.glimtLocks = 0;
  const follow = function(e) {
    if (!e.getModifierState) return;
    Module.glimtLocks =
        (e.getModifierState('CapsLock') ? 1 : 0) | (e.getModifierState('NumLock') ? 2 : 0);
  };
  window.addEventListener('keydown', follow, true);
  window.addEventListener('keyup', follow, true);
});

EM_JS(int, glimt_locks, (), { return Module.glimtLocks | 0; });

// True when `a` shows what `b` showed: the same mode, memory, colours and cursor.
bool SamePicture(const pc::Picture& a, const pc::Picture& b) {
  if (a.mode != b.mode || a.dac_at_start != b.dac_at_start || a.dac_at_end != b.dac_at_end ||
      !a.dac_writes.empty() || !b.dac_writes.empty())
    return false;
  if (a.mode != pc::kTextMode) return a.graphics == b.graphics;
  return a.text == b.text && a.cursor_start == b.cursor_start && a.cursor_end == b.cursor_end &&
         a.cursor_column == b.cursor_column && a.cursor_row == b.cursor_row &&
         a.blink_phase_on == b.blink_phase_on && a.cursor_phase_on == b.cursor_phase_on;
}

bool IsFunctionKey(uint8_t scan) {
  return (scan >= 0x3B && scan <= 0x44) || scan == 0x57 || scan == 0x58;
}

EM_BOOL KeyCallback(int type, const EmscriptenKeyboardEvent* e, void* self) {
  return static_cast<WebBackend*>(self)->OnKey(e->code, type == EMSCRIPTEN_EVENT_KEYDOWN, e->repeat,
                                               e->shiftKey, e->ctrlKey, e->altKey, e->metaKey);
}

EM_BOOL ClickCallback(int, const EmscriptenMouseEvent*, void* self) {
  static_cast<WebBackend*>(self)->OnClick();
  return false;
}

// The backend the page's touch handlers reach (there is one).
WebBackend* touched = nullptr;

}  // namespace

WebBackend::WebBackend() : start_(emscripten_get_now() / 1000.0), time_of_day_(LocalTimeOfDay()) {
  view_.Open();
  glimt_follow_locks();
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, KeyCallback);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, KeyCallback);
  emscripten_set_click_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, true, ClickCallback);
  touched = this;
  touch_.Open(&keys_);
}

WebBackend::~WebBackend() {
  audio_.Close();
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, nullptr);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, nullptr);
  emscripten_set_click_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, true, nullptr);
  touched = nullptr;
}

double WebBackend::Now() { return emscripten_get_now() / 1000.0 - start_; }

void WebBackend::WaitUntil(double t) {
  // A wait ends at a refresh's end at the soonest: the machine waits for a retrace in short
  // steps that service its interrupts, and each step would be a wake of the page (four a
  // refresh, each unwinding and rewinding the program's stack). Nothing the program sees
  // changes between refreshes: the timer's interrupts, the keys and the sound come, in their
  // order, at the wake, and the sound is written far enough ahead.
  t = std::ceil(t * pc::kRefreshRate - 1e-9) / pc::kRefreshRate;
  // One timer for the whole wait, so the page sits idle while it waits. A timer fires a little
  // late (never sooner than 4 ms once timers nest); each wait aims at its own moment, so the
  // lateness never adds up, and the canvas shows the newest picture at the browser's frames.
  for (double left = t - Now(); left > 0.0; left = t - Now()) {
    yielded_since_refresh_ = true;
    glimt_yield(left * 1000.0);
  }
}

bool WebBackend::OnKey(const char* code, bool pressed, bool repeat, bool shift, bool ctrl,
                       bool alt, bool meta) {
  if (pressed) audio_.Gesture();
  const uint16_t usage = pc::UsageOfDomCode(code);
  if (usage == 0) return false;  // not a PC key: the browser's
  // The full-screen shortcuts belong to the page: neither press, repeat nor release of the
  // key that triggers one reaches the PC.
  const bool enter = usage == kUsageEnter || usage == kUsageNumpadEnter;
  if (pressed && !swallowed_[usage] && (usage == kUsageF11 || (enter && alt))) {
    swallowed_[usage] = true;
    view_.ToggleFullScreen();
    return true;
  }
  if (swallowed_[usage]) {
    if (!pressed) swallowed_[usage] = false;
    return true;
  }
  const uint8_t scan = pc::ScanCodeOfUsage(usage);
  if (usage == pc::kUsagePause) {
    // Pause sends its whole sequence on the press and nothing on the release; the last
    // byte, C5h, is what port 60h keeps.
    if (pressed && !repeat) keys_.push_back({0, scan, false, 0});
    return true;
  }
  pc::KeyModifiers mods;
  mods.shift = shift;
  mods.ctrl = ctrl;
  mods.alt = alt;
  const int locks = glimt_locks();
  mods.caps_lock = (locks & 1) != 0;
  mods.num_lock = (locks & 2) != 0;
  // A repeat is a press again, as a real keyboard's typematic sends it.
  keys_.push_back({0, scan, pressed, pressed ? pc::BiosKeyOfUsage(usage, mods) : uint16_t(0)});
  // The PC sees every key, yet browser shortcuts (Ctrl or Meta held, the other function keys)
  // still work in the page.
  return !(ctrl || meta || IsFunctionKey(scan));
}

void WebBackend::Poll() {
  // In the order they came; a tap's later keys wait for their time.
  const double now = Now();
  std::size_t kept = 0;
  for (const TimedKey& k : keys_) {
    if (k.due <= now) {
      pc::KeyEvent(k.scan, k.pressed, k.bios_key);
    } else {
      keys_[kept++] = k;
    }
  }
  keys_.resize(kept);
}

void WebBackend::RefreshEnded(const pc::Picture& picture, uint64_t index) {
  (void)index;  // the canvas draws the newest picture at the browser's own frame rate
  // A screen that holds still (a text screen between the cursor's blinks) is not composed again.
  if (!shown_any_ || !SamePicture(picture, shown_)) {
    int width = 0, height = 0;
    pc::ComposePicture(picture, pixels_, width, height);
    view_.Show(pixels_.data(), width, height);
    shown_ = picture;
    shown_any_ = true;
  }
  // The page's hint follows the screen: the menu, the sound dialogue, the show.
  const ScreenKind kind = touch_.Refresh(picture, Now());
  show_started_ = show_started_ || kind == ScreenKind::Graphics;
  const std::string_view state = show_started_ ? "show"
                    : kind == ScreenKind::Menu ? "menu"
                    : kind == ScreenKind::OutputList ? "dialogue" : "text";
  if (state != page_state_) {
    page_state_ = state;
    PageState(state.data());
  }
  // A program that draws without waiting (/R) still lets the page breathe once a refresh:
  // the browser draws, hears keys and answers.
  if (!yielded_since_refresh_) glimt_yield(0);
  yielded_since_refresh_ = false;
}

void WebBackend::ConsoleLine(std::string_view utf8) { PageConsoleLine(utf8); }

void WebBackend::SceneChanged(pc::SceneEvent event, int scene, uint16_t, uint8_t) {
  PageScene(event == pc::SceneEvent::Started ? scene : 0);
}

}  // namespace web

// The page's pointer handlers (hosts/web/touch_input.cpp) call these.
extern "C" {
EMSCRIPTEN_KEEPALIVE void glimt_touch_tap(double x, double y) {
  if (web::touched) web::touched->OnTap(x, y);
}
EMSCRIPTEN_KEEPALIVE void glimt_touch_escape(int down) {
  if (web::touched) web::touched->OnTouchEscape(down != 0);
}
EMSCRIPTEN_KEEPALIVE void glimt_touch_gesture() {
  if (web::touched) web::touched->OnClick();
}
}

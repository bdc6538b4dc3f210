// The emulated VGA: mode sets, video and text memory, the DAC behind ports 3C8h/3C9h, the
// cursor, and the refresh timing with its beam: retrace at 70.086 Hz, and horizontal blanks
// counted from the start of each frame so that DAC writes land on the line the beam is on.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "pc/machine_state.h"

namespace pc {
using detail::State;

namespace {

constexpr int kBeamLines = 449;  // display lines plus blanking per refresh

// The picture of the frame as it stands now.
void TakePicture(Picture& p) {
  auto& s = State();
  p.mode = s.mode;
  std::memcpy(p.graphics.data(), s.video.data(), p.graphics.size());
  std::memcpy(p.text.data(), s.text.data(), p.text.size());
  p.dac_at_start = s.dac_at_frame_start;
  p.dac_writes = s.dac_writes;
  p.dac_at_end = s.dac;
  p.cursor_start = s.cursor_start;
  p.cursor_end = s.cursor_end;
  p.cursor_column = s.cursor_column;
  p.cursor_row = s.cursor_row;
  // Characters with the blink attribute blink every 32 refreshes, the cursor every 16.
  p.blink_phase_on = (s.refresh / 16) % 2 == 0;
  p.cursor_phase_on = (s.refresh / 8) % 2 == 0;
}

void AnnounceDisplay() {
  auto& s = State();
  if (s.display_announced) return;
  s.display_announced = true;
  s.backend->VideoModeChanged(s.mode);
}

// Refresh `s.refresh` ends now: hand its picture over and begin refresh `next`.
void EndRefresh(uint64_t next) {
  auto& s = State();
  AnnounceDisplay();
  if (!s.have_mode_picture) TakePicture(s.picture);
  // Whoever looks at the picture may touch the machine; no refresh ends inside this one.
  s.ending_refresh = true;
  s.backend->RefreshEnded(s.picture, s.refresh);
  s.ending_refresh = false;
  s.refresh = next;
  detail::KeyboardRefreshEnded(next);
  s.have_mode_picture = false;
  s.beam_line = 0;
  s.dac_at_frame_start = s.dac;
  s.dac_writes.clear();
}

double RefreshStart(uint64_t index) { return double(index) / detail::kRefreshRate; }

// Waits until emulated time `t`, servicing interrupts on the way.
void WaitServiced(double t) {
  auto& s = State();
  for (;;) {
    double now = s.backend->Now();
    if (now >= t) break;
    s.backend->WaitUntil(std::min(t, now + 0.004));
    Service();
  }
}

// The index of the next retrace to begin after now.
uint64_t NextRetrace() {
  auto& s = State();
  uint64_t next = s.refresh + 1;
  double now = s.backend->Now();
  if (now >= RefreshStart(next))
    next = std::max(next, uint64_t(std::floor(now * detail::kRefreshRate)) + 1);
  return next;
}

}  // namespace

namespace detail {

void PowerOnVga() {
  auto& s = State();
  s.refresh = 0;
  s.in_retrace = false;
  s.waited_since_copy = true;
  s.display_announced = false;
  s.in_retrace_wait = false;
  s.have_mode_picture = false;
  s.beam_line = 0;
  s.dac_writes.clear();
  s.dac_writes.reserve(4096);
  s.mode = kTextMode;
  for (int i = 0; i < 4000; i += 2) {
    s.text[i] = ' ';
    s.text[i + 1] = 0x07;
  }
  s.video.fill(0);
  s.dac = DefaultTextDac();
  s.dac_at_frame_start = s.dac;
  s.cursor_start = 6;
  s.cursor_end = 7;
  s.cursor_column = s.cursor_row = 0;
}

void RecordDacWrite(uint8_t index, const Rgb6& colour) {
  auto& s = State();
  s.dac[index] = colour;
  if (s.beam_line == 0) {
    // Before the beam has left the top line the new colour holds for the whole frame.
    s.dac_at_frame_start[index] = colour;
  } else if (s.dac_writes.size() < 65536) {
    s.dac_writes.push_back({uint16_t(std::min(s.beam_line, kTextLines)), index, colour});
  }
}

void DacDataWrite(uint8_t value) {
  auto& s = State();
  // The DAC keeps only 6 bits per component.
  s.dac_latch[s.dac_component] = value & 0x3F;
  if (++s.dac_component == 3) {
    s.dac_component = 0;
    RecordDacWrite(s.dac_write_index, s.dac_latch);
    ++s.dac_write_index;  // the write index steps on by itself, wrapping at 256
  }
}

}  // namespace detail

void SetVideoMode(uint8_t mode) {
  auto& s = State();
  if (mode != kTextMode && mode != kGraphicsMode) return;
  // A mode change ends the frame's picture: what was on screen is what the refresh shows.
  if (!s.have_mode_picture && s.display_announced) {
    TakePicture(s.picture);
    s.have_mode_picture = true;
  }
  s.mode = mode;
  if (mode == kGraphicsMode) {
    s.video.fill(0);
    s.dac = DefaultGraphicsDac();
  } else {
    for (int i = 0; i < 4000; i += 2) {
      s.text[i] = ' ';
      s.text[i + 1] = 0x07;
    }
    s.dac = DefaultTextDac();
    s.cursor_start = 6;
    s.cursor_end = 7;
  }
  s.cursor_column = s.cursor_row = 0;
  s.dac_at_frame_start = s.dac;
  s.dac_writes.clear();
  s.display_announced = true;
  s.backend->VideoModeChanged(mode);
}

uint8_t VideoMode() { return State().mode; }

void SetCursorShape(uint8_t start, uint8_t end) {
  State().cursor_start = start;
  State().cursor_end = end;
}

void SetCursorPosition(int column, int row) {
  State().cursor_column = std::clamp(column, 0, kTextColumns - 1);
  State().cursor_row = std::clamp(row, 0, kTextRows - 1);
}

int CursorColumn() { return State().cursor_column; }
int CursorRow() { return State().cursor_row; }

uint8_t* VideoMemory() { return State().video.data(); }
uint8_t* TextMemory() { return State().text.data(); }

void WaitVerticalRetrace() {
  auto& s = State();
  // The first wait is where the display is first needed: the window opens before the wait
  // rather than after it, so that the first refresh finds it there.
  AnnounceDisplay();
  uint64_t next = NextRetrace();
  s.in_retrace_wait = true;
  WaitServiced(RefreshStart(next));
  s.in_retrace_wait = false;
  EndRefresh(std::max(next, s.refresh + 1));
  s.in_retrace = true;
  s.waited_since_copy = true;
}

void WaitVerticalRetraceEnd() {
  auto& s = State();
  if (!s.in_retrace) WaitVerticalRetrace();
  s.in_retrace = false;
}

void WaitHorizontalBlank() {
  auto& s = State();
  s.in_retrace = false;
  if (s.beam_line < kBeamLines) ++s.beam_line;
}

void NoteFrameCopy() {
  auto& s = State();
  if (s.backend->VirtualClock()) {
    if (!s.waited_since_copy) WaitVerticalRetrace();
  } else {
    // A loop that copies frame after frame without waiting, timed by the tick count alone,
    // draws the same picture again until the timer ticks: sleeping until then shows the same
    // refreshes without spinning a core.
    if (!s.waited_since_copy && s.bios_ticks.load(std::memory_order_relaxed) == s.ticks_at_copy &&
        !s.servicing)
      WaitServiced(detail::NextTimerInterrupt());
    if (s.backend->Now() >= RefreshStart(s.refresh + 1)) {
      // A program that does not wait still gets its frames shown as the refreshes pass.
      EndRefresh(NextRetrace() - 1);
    }
  }
  s.ticks_at_copy = s.bios_ticks.load(std::memory_order_relaxed);
  s.waited_since_copy = false;
  s.in_retrace = false;
}

namespace detail {

// Called from Service: a program busy elsewhere (a dialogue waiting for a key, a long set-up)
// still has its screen shown as refreshes pass without a retrace wait. On a wall clock once
// a whole refresh has passed; on the virtual clock every refresh, one by one, so that a
// capture numbers its refreshes without a gap.
void CatchUpRefreshes() {
  auto& s = State();
  if (!s.display_announced || s.in_retrace_wait || s.ending_refresh) return;
  if (s.backend->VirtualClock()) {
    while (s.backend->Now() >= RefreshStart(s.refresh + 1)) EndRefresh(s.refresh + 1);
  } else if (s.backend->Now() >= RefreshStart(s.refresh + 2)) {
    EndRefresh(NextRetrace() - 1);
  }
}

}  // namespace detail

}  // namespace pc

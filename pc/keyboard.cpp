// The emulated keyboard controller and the BIOS key queue. Every make and break code from a
// backend joins the controller's queue in order; port 60h shows one code at a time, the oldest
// not yet seen, so a press and its release that come between two of the program's polls both
// reach it. Presses go to the BIOS queue for INT 16h as they come.
#include "pc/machine_state.h"

namespace pc {
using detail::State;

namespace {

constexpr uint8_t kReleaseBit = 0x80;
constexpr std::size_t kBiosQueueKeys = 15;

// Shows `code` on port 60h from now on; `whole_from` is the first refresh that shows it from
// its start.
void ShowCode(uint8_t code, uint64_t whole_from) {
  auto& k = State().keyboard;
  k.port60 = code;
  k.whole_from = whole_from;
  k.seen = false;
}

uint8_t TakeWaitingCode() {
  auto& k = State().keyboard;
  const uint8_t code = k.waiting[k.first];
  k.first = uint8_t((k.first + 1) % k.waiting.size());
  --k.count;
  return code;
}

uint8_t NewestWaitingCode() {
  const auto& k = State().keyboard;
  return k.waiting[(k.first + k.count - 1) % k.waiting.size()];
}

// The controller's own buffer: a full one drops its oldest code, so the newest keys (a
// release, an Esc) are never the ones lost and nothing ever waits for room.
void QueueCode(uint8_t code) {
  auto& k = State().keyboard;
  // A typematic repeat of the code last in line changes nothing a poll can see.
  if (k.count > 0 ? NewestWaitingCode() == code : k.port60 == code) return;
  if (k.seen && k.count == 0) {
    ShowCode(code, State().refresh + 1);
    return;
  }
  if (k.count == k.waiting.size()) TakeWaitingCode();
  k.waiting[(k.first + k.count) % k.waiting.size()] = code;
  ++k.count;
}

}  // namespace

namespace detail {

void PowerOnKeyboard() {
  auto& s = State();
  s.keyboard = KeyboardController{};
  s.escape_held = false;
  s.key_queue.clear();
}

uint8_t ReadKeyboardPort() {
  auto& k = State().keyboard;
  // The program has now looked at the code through a refresh that showed it whole: wherever
  // in its frame loop it tests the port, every test has had its turn.
  if (State().refresh >= k.whole_from) k.seen = true;
  return k.port60;
}

void KeyboardRefreshEnded(uint64_t next) {
  auto& k = State().keyboard;
  if (k.seen && k.count > 0) ShowCode(TakeWaitingCode(), next);
}

}  // namespace detail

void KeyEvent(uint8_t scan_code, bool pressed, uint16_t bios_key) {
  auto& s = State();
  if (s.escape_held) return;
  QueueCode(pressed ? scan_code : uint8_t(scan_code | kReleaseBit));
  // The BIOS buffer holds 15 keys; a full buffer drops the key (the real one beeps).
  if (pressed && bios_key != 0 && s.key_queue.size() < kBiosQueueKeys)
    s.key_queue.push_back(bios_key);
}

void HoldEscape() {
  auto& s = State();
  if (s.escape_held) return;
  KeyEvent(kScanEsc, true, 0x011B);
  // Held for good: whatever was still in line would only delay it, and nothing comes after.
  s.keyboard.count = 0;
  ShowCode(kScanEsc, s.refresh + 1);
  s.escape_held = true;
}

bool BiosKeyWaiting() {
  Service();
  return !State().key_queue.empty();
}

uint16_t BiosReadKey() {
  auto& s = State();
  while (!BiosKeyWaiting()) s.backend->WaitUntil(s.backend->Now() + 0.005);
  uint16_t key = s.key_queue.front();
  s.key_queue.pop_front();
  return key;
}

}  // namespace pc

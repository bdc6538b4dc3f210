/*
 * Feeds key events into the capture machine in step with what the menu shows. The auto answer is
 * queued whole in one poll; the others press Down in one poll and compare the label in text memory
 * on later ones, queuing the rest once it matches.
 */
#include "hosts/capture/menu_script.h"

namespace pc {
namespace {

// The label the menu writes at column 60, row 24.
std::string MenuLabel() {
  // Each cell is two bytes, character first, so the label starts at byte (1840 + 59) * 2 = 3798.
  const uint8_t* text = TextMemory() + (23 * 80 + 59) * 2;
  std::string label;
  for (int i = 0; i < 16; ++i) label += char(text[2 * i]);
  return label;
}

}  // namespace

void MenuScript::Poll(CaptureBackend& backend, double now) {
  if (stage_ == Stage::Done || now < after_) return;
  auto key = [&](double t, uint8_t scan, bool down, uint16_t bios) {
    backend.AddKey({t, scan, down, bios});
  };
  if (sound_ == "auto") {
    key(now, kScanEnter, true, 0x1C0D);
    key(now + 0.1, kScanEnter, false, 0);  // held a moment, as a hand presses it
    stage_ = Stage::Done;
    return;
  }
  if (stage_ == Stage::Waiting) {
    key(now, kScanDown, true, 0x5000);
    stage_ = Stage::Holding;
    return;
  }
  const char* wanted = sound_ == "none" ? "NO SOUND        " : "MANUAL SOUND    ";
  if (MenuLabel() != wanted) return;
  key(now, kScanDown, false, 0);
  key(now, kScanEnter, true, 0x1C0D);
  key(now + 0.1, kScanEnter, false, 0);
  if (sound_ == "manual") {
    // Scan codes 2..11 are the digit keys 1..9, 0.
    uint8_t scan = answer_ == '\x1b' ? kScanEsc : answer_ == '0' ? 11 : uint8_t(answer_ - '1' + 2);
    // For '1' the scan code is 2 and the BIOS word 0x0231.
    key(now + 0.2, scan, true, uint16_t(scan << 8 | uint8_t(answer_)));
    key(now + 0.25, scan, false, 0);
    key(now + 0.3, kScanEnter, true, 0x1C0D);
    key(now + 0.35, kScanEnter, false, 0);
  }
  stage_ = Stage::Done;
}

}  // namespace pc

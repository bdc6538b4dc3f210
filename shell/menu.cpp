#include "shell/menu.h"

#include <cstdint>

#include "gfx/screen.h"
#include "pc/console.h"
#include "pc/pc.h"
#include "runtime/extended.h"
#include "runtime/sine_cosine.h"
#include "shell/text_services.h"
#include "shell/uncrunch.h"

uint8_t SoundChoice = 1;
double MenuSelector = 6.0;
double PulsePhase = 0.0;
double PulseLevel = 0.0;
uint8_t BarOffset = 0;

namespace {

constexpr uint16_t kKeyboardPort = 0x60;
constexpr int kBarHalf = 64;  // lines of the band's rising half; the falling half mirrors it

const char* const kChoiceLabels[4] = {"", "NO SOUND        ", "MANUAL SOUND    ",
                                      "AUTODETECT SOUND"};

// Where the selector is outside every range (it overshoots 0 and 6 by a step) the choice stays.
void ChooseFromSelector() {
  if (MenuSelector > 0.0 && MenuSelector < 1.8) {
    SoundChoice = 1;
  } else if (MenuSelector >= 1.8 && MenuSelector < 4.0) {
    SoundChoice = 2;
  } else if (MenuSelector >= 4.0 && MenuSelector <= 6.0) {
    SoundChoice = 3;
  }
}

// One band line: background colour 0 with red following the pulse.
void BarStep(int i) {
  WaitScanline();
  const auto red = static_cast<uint8_t>(Trunc64(Extended(i) * PulseLevel));
  SetDacColor(0, red, 0, static_cast<uint8_t>(i));
}

}  // namespace

void RunSoundMenu() {
  pc::ConsoleClearScreen();
  SetDacColor(1, 0, 0, 10);  // captions very dark until the band lights them from behind
  DrawMenuScreen();
  MenuSelector = 6.0;
  PulsePhase = 0.0;  // as loaded: a second run in the same process starts the pulse afresh
  PulseLevel = 0.0;
  SoundChoice = 1;

  for (;;) {
    // The port keeps the last scan code, so a held key moves the selector once a frame.
    if (pc::InPort(kKeyboardPort) == pc::kScanUp && MenuSelector < 6.0)
      MenuSelector = static_cast<double>(Extended(MenuSelector) + 0.1_x);
    if (pc::InPort(kKeyboardPort) == pc::kScanDown && MenuSelector > 0.0)
      MenuSelector = static_cast<double>(Extended(MenuSelector) - 0.1_x);

    ChooseFromSelector();

    pc::ConsoleGotoXY(60, 24);
    pc::ConsoleWrite(kChoiceLabels[SoundChoice]);

    PulsePhase = static_cast<double>(Extended(PulsePhase) + 0.03_x);
    PulseLevel = static_cast<double>(0.5_x + 0.5_x * Cos(Extended(PulsePhase)));

    WaitRetraceEnd();

    // Interrupts stay off from here to the band's end; on our machine that changes nothing.
    // The first scan-line wait returns at the end of display line 0, so the first band colour
    // shows from line BarOffset + 2.
    BarOffset =
        static_cast<uint8_t>(Trunc64(125.0_x + 125.0_x * Cos(Extended(MenuSelector) / 2.0_x)));
    for (int n = 0; n < BarOffset + 1; ++n) WaitScanline();

    for (int i = 0; i < kBarHalf; ++i) BarStep(i);
    for (int i = kBarHalf - 1; i >= 0; --i) BarStep(i);

    const uint8_t key = pc::InPort(kKeyboardPort);
    if (key == pc::kScanEsc || key == pc::kScanEnter) break;
  }

  pc::ConsoleClearScreen();
  SetDacColor(1, 0, 0, 40);
  if (pc::InPort(kKeyboardPort) == pc::kScanEsc) {
    ShowCursor();
    pc::EndProgram(0);
  }
}

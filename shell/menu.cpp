// STAND-IN for the sound menu until the real one lands: answers after one refresh with
// AUTODETECT, or with what the capture script holds down (Down held: NO SOUND).
#include "shell/menu.h"

#include "machine/console.h"
#include "machine/pc.h"
#include "shell/text_services.h"

uint8_t SoundChoice = 1;

void RunSoundMenu() {
  pc::ConsoleClearScreen();
  WaitRetraceEnd();
  uint8_t key = pc::InPort(0x60);
  SoundChoice = 3;
  if (key == pc::kScanDown) SoundChoice = 1;
  pc::ConsoleClearScreen();
  if (key == pc::kScanEsc) {
    ShowCursor();
    pc::EndProgram(0);
  }
}

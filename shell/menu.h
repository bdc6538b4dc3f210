// The sound menu: three block-letter captions in text mode, a raster band that glides behind
// the current one, Enter to accept and Esc to quit.
#pragma once

#include <cstdint>

extern uint8_t SoundChoice;  // 1 NO SOUND, 2 MANUAL SOUND, 3 AUTODETECT SOUND

// Runs the menu; returns with SoundChoice set and the screen cleared, or ends the program on Esc.
void RunSoundMenu();

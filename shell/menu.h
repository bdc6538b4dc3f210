// The sound menu: three block-letter captions in text mode, a raster band that glides behind
// the current one, Enter to accept and Esc to quit.
#pragma once

#include <cstdint>

extern uint8_t SoundChoice;  // 1 NO SOUND, 2 MANUAL SOUND, 3 AUTODETECT SOUND
extern double MenuSelector;  // 6.0 (AUTODETECT) down to 0.0 (NO SOUND), 0.1 a frame
extern double PulsePhase;    // radians of the band's red pulse, 0.03 a frame
extern double PulseLevel;    // 0..1, share of red in the band
extern uint8_t BarOffset;    // the band starts on display line BarOffset + 2

// Runs the menu; returns with SoundChoice set and the screen cleared, or ends the program on Esc.
void RunSoundMenu();

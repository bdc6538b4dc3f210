// The desktop keyboard as the emulated PC sees it: every SDL key as its PC scan code (set 1)
// and, for a key that types something, the BIOS key word a US keyboard gives (ASCII in the low
// byte, scan code in the high byte). The keyboard controller and the BIOS queue live in pc/.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace desktop {

// The set-1 make code of `key` (the byte after any E0 prefix); 0 for keys a PC keyboard lacks.
uint8_t ScanCodeOf(SDL_Scancode key);

// The BIOS key word a press of `key` queues with the modifiers `mods` held; 0 when it types
// nothing (modifiers, function keys, arrows, Alt combinations).
uint16_t BiosKeyOf(SDL_Scancode key, uint16_t mods);

}  // namespace desktop

// The fast timer: the system timer sped up to about 529 interrupts a second for the show,
// with the BIOS handler still called, so the BIOS tick count becomes the scenes' clock.
#pragma once

#include <cstdint>

extern uint8_t TimerInstalled;
extern uint16_t ChainEvery;  // the previous INT 8 handler runs once every ChainEvery + 1 interrupts
extern uint16_t ChainCount;

void InstallTimer(int32_t rate);
void RestoreTimer();
// The BIOS tick count at 0040:006Ch, read in one piece.
uint32_t FastTicks();

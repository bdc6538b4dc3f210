// The program's random numbers: one 32-bit linear congruential generator with explicit range
// reduction, so the same seed gives the same numbers on every machine and library.
#pragma once

#include <cstdint>

extern uint32_t RandSeed;

// Seeds the generator from the clock (the BIOS time-of-day count).
void Randomize();
// A uniform integer 0..range-1 (0 for a range of 0).
uint16_t Random(uint16_t range);
// A uniform real in [0, 1).
double RandomReal();

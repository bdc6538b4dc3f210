// A look inside the emulated PC from outside the program: what tests and the capture tool
// check (the timer's reload, writes to its ports, the DAC). The program itself never calls these.
#pragma once

#include <cstdint>

#include "pc/refresh.h"

namespace pc {

// PIT channel 0's period in input clocks (65536 when programmed with 0).
uint32_t PitReload();
uint64_t PitPortWrites();
const Dac& CurrentDac();

}  // namespace pc

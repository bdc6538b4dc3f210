#include "runtime/timer.h"

#include "pc/pc.h"

uint8_t TimerInstalled = 0;
uint16_t ChainEvery = 0;
uint16_t ChainCount = 0;

namespace {

pc::InterruptHandler old_timer_vector = nullptr;
pc::InterruptHandler old_tick_vector = nullptr;

// INT 1Ch while the fast timer runs: swallows the call, so no other tick hook runs.
void TickHook() {}

// INT 8 while the fast timer runs.
void TimerHandler() {
  pc::CallInterrupt(0x1C);
  if (ChainCount == ChainEvery) {
    ChainCount = 0;
    old_timer_vector();  // the BIOS handler advances the tick count and acknowledges
  } else {
    ++ChainCount;
    pc::OutPort(0x20, 0x20);
  }
}

}  // namespace

void InstallTimer(int32_t rate) {
  if (TimerInstalled == 1) return;
  ChainCount = 0;
  ChainEvery = uint16_t(int32_t(rate / 18.2L));  // Trunc
  uint32_t reload = uint32_t(1193180 / rate);
  old_timer_vector = pc::GetVector(0x08);
  pc::SetVector(0x08, &TimerHandler);
  old_tick_vector = pc::GetVector(0x1C);
  pc::SetVector(0x1C, &TickHook);
  // Only the low 16 bits reach the timer: 1193180 / 6 = 198863 programs 2255 (08CFh).
  pc::OutPort(0x43, 0x36);
  pc::OutPort(0x40, uint8_t(reload & 0xFF));
  pc::OutPort(0x40, uint8_t((reload >> 8) & 0xFF));
  TimerInstalled = 1;
}

void RestoreTimer() {
  if (TimerInstalled == 0) return;
  pc::OutPort(0x43, 0x36);
  pc::OutPort(0x40, 0xFF);
  pc::OutPort(0x40, 0xFF);
  pc::SetVector(0x08, old_timer_vector);
  pc::SetVector(0x1C, old_tick_vector);
  TimerInstalled = 0;
}

uint32_t FastTicks() { return pc::ReadBiosTicks(); }

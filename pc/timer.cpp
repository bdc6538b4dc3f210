// The emulated PIT channel 0, the interrupt vectors and the BIOS timer handler. Channel 0
// raises INT 8 every `reload` input clocks (0 meaning 65536); the BIOS handler behind the
// vector advances the tick count at 0040:006Ch and invokes INT 1Ch.
#include <cmath>

#include "pc/inspect.h"
#include "pc/machine_state.h"

namespace pc {
using detail::State;

namespace {

void BiosTimerHandler() {
  // The count runs on past the BIOS midnight value: nothing in a run may see it reset.
  State().bios_ticks.fetch_add(1, std::memory_order_relaxed);
  CallInterrupt(0x1C);
  OutPort(0x20, 0x20);
}

void BiosReturn() {}

}  // namespace

namespace detail {

void PowerOnTimer(double time_of_day) {
  auto& s = State();
  s.vectors.fill(&BiosReturn);
  s.vectors[0x08] = &BiosTimerHandler;
  s.pit_reload = 65536;
  s.pit_programmed_at = s.backend->Now();
  s.pit_interrupts = 0;
  s.pit_write_phase = 0;
  s.pit_port_writes = 0;
  s.bios_ticks.store(uint32_t(std::floor(time_of_day * kPitClock / 65536.0)));
}

void PitWrite(uint16_t port, uint8_t value) {
  auto& s = State();
  ++s.pit_port_writes;
  if (port == 0x43) {
    // Channel 0 command (36h: low byte then high byte, mode 3): the next two writes reload it.
    if ((value >> 6) == 0) s.pit_write_phase = 0;
    return;
  }
  if (s.pit_write_phase == 0) {
    s.pit_latch = value;
    s.pit_write_phase = 1;
    return;
  }
  s.pit_write_phase = 0;
  DeliverTimerInterrupts();  // what was due at the old rate comes first
  uint32_t reload = uint32_t(s.pit_latch | value << 8);
  s.pit_reload = reload == 0 ? 65536 : reload;
  s.pit_programmed_at = s.backend->Now();
  s.pit_interrupts = 0;
}

void DeliverTimerInterrupts() {
  auto& s = State();
  double elapsed = s.backend->Now() - s.pit_programmed_at;
  if (elapsed <= 0) return;
  uint64_t due = uint64_t(std::floor(elapsed * kPitClock / double(s.pit_reload)));
  while (s.pit_interrupts < due) {
    ++s.pit_interrupts;
    CallInterrupt(0x08);
  }
}

double NextTimerInterrupt() {
  const auto& s = State();
  return s.pit_programmed_at + double(s.pit_interrupts + 1) * double(s.pit_reload) / kPitClock;
}

}  // namespace detail

InterruptHandler GetVector(uint8_t number) { return State().vectors[number]; }
void SetVector(uint8_t number, InterruptHandler handler) { State().vectors[number] = handler; }
void CallInterrupt(uint8_t number) {
  if (InterruptHandler h = State().vectors[number]) h();
}

uint32_t PitReload() { return State().pit_reload; }
uint64_t PitPortWrites() { return State().pit_port_writes; }
const Dac& CurrentDac() { return State().dac; }

uint32_t ReadBiosTicks() {
  Service();
  return State().bios_ticks.load(std::memory_order_relaxed);
}

}  // namespace pc

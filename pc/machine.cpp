// The emulated PC's core: power-on, the backend, port dispatch, sound card and the
// servicing of interrupts. Interrupts are delivered whenever the program touches the machine,
// so the foreground sees the timer and the card advance between any two of its accesses.
#include <algorithm>

#include "pc/console.h"
#include "pc/machine_state.h"

namespace pc {
namespace detail {

MachineState& State() {
  static MachineState* state = new MachineState();
  return *state;
}

}  // namespace detail

using detail::State;

void InstallBackend(Backend* backend) {
  auto& s = State();
  detail::CloseAllFiles();
  s.backend = backend;
  if (!backend) return;
  s.setup = backend->Setup();
  s.sound_handler = nullptr;
  s.sound_open = false;
  s.servicing = false;
  detail::PowerOnVga();
  detail::PowerOnTimer(backend->TimeOfDayAtStart());
  detail::PowerOnDos();
  detail::PowerOnKeyboard();
  ConsoleReset();
}

void EndProgram(int code) { throw ProgramEnd{code}; }

double Now() { return State().backend->Now(); }

void Service() {
  auto& s = State();
  if (s.servicing || !s.backend) return;
  s.servicing = true;
  s.backend->Poll();
  detail::DeliverTimerInterrupts();
  if (s.sound_handler) s.sound_handler();
  detail::CatchUpRefreshes();
  s.servicing = false;
}

void NoteScene(SceneEvent event, int scene, uint16_t order, uint8_t row) {
  if (State().backend) State().backend->SceneChanged(event, scene, order, row);
}

// ---- Ports ----

void OutPort(uint16_t port, uint8_t value) {
  auto& s = State();
  switch (port) {
    case 0x20:  // end of interrupt: nothing to acknowledge in this machine
      break;
    case 0x40:
    case 0x43:
      detail::PitWrite(port, value);
      break;
    case 0x3C8:
      s.dac_write_index = value;
      s.dac_component = 0;
      break;
    case 0x3C9:
      detail::DacDataWrite(value);
      break;
    default:
      break;
  }
}

uint8_t InPort(uint16_t port) {
  if (port == 0x60) {
    Service();
    return detail::ReadKeyboardPort();
  }
  return 0xFF;
}

// ---- Sound card ----

int SoundOutputCount() { return State().backend->SoundOutputCount(); }
std::string SoundOutputName(int index) { return State().backend->SoundOutputName(index); }
uint32_t SoundOutputMaxRate(SoundOutput kind, int index) {
  return State().backend->SoundOutputMaxRate(kind, index);
}

bool OpenSoundOutput(SoundOutput kind, int index, uint32_t& rate, bool& stereo) {
  auto& s = State();
  if (s.sound_open) StopSoundOutput();
  s.sound_open = s.backend->OpenSound(kind, index, rate, stereo);
  s.sound_channels = stereo ? 2 : 1;
  return s.sound_open;
}

void StartSoundOutput(SoundInterruptHandler handler) {
  State().sound_handler = handler;
  Service();
}

void StopSoundOutput() {
  auto& s = State();
  s.sound_handler = nullptr;
  if (s.sound_open) s.backend->CloseSound();
  s.sound_open = false;
}

std::size_t SoundFramesWanted() {
  auto& s = State();
  return s.sound_open ? s.backend->SoundFramesWanted() : 0;
}

void SoundWrite(const float* frames, std::size_t count) {
  auto& s = State();
  if (s.sound_open) s.backend->SoundWrite(frames, count);
}

uint64_t SoundFramesHeard() {
  auto& s = State();
  return s.sound_open ? s.backend->SoundFramesHeard() : 0;
}

}  // namespace pc

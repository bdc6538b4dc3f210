// The emulated PC's observable state, shared by the machine's own modules (VGA, timer,
// keyboard, DOS, sound card). Nothing outside pc/ includes this.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "pc/backend.h"
#include "pc/refresh.h"
#include "pc/setup.h"

namespace pc::detail {

using pc::kRefreshRate;
constexpr double kPitClock = 1193180.0;  // PIT input clock, Hz

struct MemoryBlock {
  uint16_t segment;
  uint32_t paragraphs;
  bool used;
};

struct OpenFile {
  int fd;
  bool writable;
};

// The keyboard controller's output: the code port 60h shows and the codes in line behind it.
struct KeyboardController {
  uint8_t port60 = 0;
  uint64_t whole_from = 0;  // the first refresh that shows port60 from its start
  bool seen = true;         // read during such a refresh: the next code may take its place
  std::array<uint8_t, 16> waiting{};  // a ring, as the controller's own 16-byte buffer
  uint8_t first = 0, count = 0;
};

struct MachineState {
  Backend* backend = nullptr;
  MachineSetup setup;

  // VGA
  uint8_t mode = 0x03;
  std::array<uint8_t, 65536> video{};
  std::array<uint8_t, 4000> text{};
  Dac dac{};
  uint8_t dac_write_index = 0;
  uint8_t dac_component = 0;
  Rgb6 dac_latch{};
  uint8_t cursor_start = 6, cursor_end = 7;
  int cursor_column = 0, cursor_row = 0;

  // Display refreshes and the beam
  uint64_t refresh = 0;          // index of the refresh being drawn and shown now
  bool in_retrace = false;       // a retrace has begun and its end was not yet waited for
  bool waited_since_copy = true; // a retrace wait came after the last frame copy
  uint32_t ticks_at_copy = 0;    // the BIOS tick count at the last frame copy
  int beam_line = 0;             // horizontal blanks waited for since the frame began
  Dac dac_at_frame_start{};
  std::vector<DacWrite> dac_writes;
  bool display_announced = false;
  bool in_retrace_wait = false;
  bool ending_refresh = false;     // the backend is being handed a refresh's picture
  bool have_mode_picture = false;  // a mode change ended the frame's picture early
  Picture picture;                 // scratch picture handed to the backend

  // Timer: PIT channel 0 and the interrupt vectors
  uint32_t pit_reload = 65536;
  double pit_programmed_at = 0.0;
  uint64_t pit_interrupts = 0;  // raised since it was programmed
  uint8_t pit_write_phase = 0;  // low byte, then high byte
  uint16_t pit_latch = 0;
  uint64_t pit_port_writes = 0;  // writes to ports 40h-43h, for the tests
  std::array<InterruptHandler, 256> vectors{};
  std::atomic<uint32_t> bios_ticks{0};

  // Keyboard
  KeyboardController keyboard;
  bool escape_held = false;
  std::deque<uint16_t> key_queue;

  // DOS
  std::map<uint16_t, OpenFile> files;
  // Files this program created, each locked from its creation until it deletes it, so that
  // another program running in the same folder takes them as in use.
  std::map<std::string, int> locks;
  uint16_t next_handle = 5;
  uint64_t bytes_written = 0;
  std::vector<MemoryBlock> memory;

  // Sound card
  SoundInterruptHandler sound_handler = nullptr;
  bool sound_open = false;
  int sound_channels = 2;

  bool servicing = false;
};

MachineState& State();

// Internal services of the machine's modules.
void PowerOnVga();
void PowerOnTimer(double time_of_day);
void PowerOnDos();
void PowerOnKeyboard();
// Port 60h as the program reads it.
uint8_t ReadKeyboardPort();
// A refresh has ended and refresh `next` begins: the next code in line may take the port.
void KeyboardRefreshEnded(uint64_t next);
void DeliverTimerInterrupts();
// Emulated time of the timer's next interrupt after those delivered.
double NextTimerInterrupt();
void RecordDacWrite(uint8_t index, const Rgb6& colour);
void DacDataWrite(uint8_t value);
void PitWrite(uint16_t port, uint8_t value);
void CloseAllFiles();
void CatchUpRefreshes();

}  // namespace pc::detail

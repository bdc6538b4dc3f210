// The picture of one display refresh as the emulated VGA held it.
// A refresh's picture is video or text memory as it stood when the refresh ended, with the DAC
// as the beam met it: the entries at the refresh's start, changed from display line k on by
// writes made after the k-th horizontal blanking wait of that refresh.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace pc {

using Rgb6 = std::array<uint8_t, 3>;  // one DAC entry, 6 bits per component
using Dac = std::array<Rgb6, 256>;

struct DacWrite {
  uint16_t line;  // first display line showing the new colour
  uint8_t index;
  Rgb6 colour;
};

struct Picture {
  uint8_t mode = 0x03;
  std::array<uint8_t, 64000> graphics{};  // mode 13h pixels
  std::array<uint8_t, 4000> text{};       // mode 03h cells
  Dac dac_at_start{};
  std::vector<DacWrite> dac_writes;  // in the order made, lines never decreasing
  Dac dac_at_end{};
  uint8_t cursor_start = 6, cursor_end = 7;
  int cursor_column = 0, cursor_row = 0;
  bool blink_phase_on = true;   // attribute blink: characters shown in this phase
  bool cursor_phase_on = true;  // the cursor blinks twice as fast
};

constexpr double kRefreshRate = 70.086;  // VGA 25.175 MHz / (800 x 449) refreshes a second

// The default DACs loaded by the two mode sets.
const std::array<Rgb6, 256>& DefaultGraphicsDac();
const std::array<Rgb6, 256>& DefaultTextDac();

}  // namespace pc

// The picture of one display refresh and how it becomes pixels.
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

constexpr int kGraphicsWidth = 320, kGraphicsHeight = 200;
constexpr int kTextWidth = 720, kTextHeight = 400;

// 8-bit DAC value as shown: v6 << 2 | v6 >> 4.
inline uint8_t Expand6(uint8_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

using Palette = std::array<std::array<uint8_t, 3>, 256>;  // 8-bit RGB

// A refresh as the screen showed it. Mode 13h whose colours held still from the top line to the
// bottom one is kept as its indexed pixels with the DAC as shown for a palette; text mode, and a
// mode 13h refresh during which the DAC changed a colour on screen, is RGB.
struct ComposedPicture {
  int width = 0, height = 0;
  bool indexed = false;
  std::vector<uint8_t> pixels;  // indexed: palette indices, rows top down
  Palette palette{};            // indexed: the colours of every line
  std::vector<uint32_t> rgb;    // otherwise: 0x00RRGGBB, rows top down

  // The picture as 0x00RRGGBB pixels whichever form it is kept in.
  void ToRgb(std::vector<uint32_t>& out) const;
};

// The one road from a refresh's picture to pixels: mode 13h as 320x200, text mode as 720x400.
void ComposePicture(const Picture& picture, ComposedPicture& shown);
// The same picture as RGB pixels only.
void ComposePicture(const Picture& picture, std::vector<uint32_t>& rgb, int& width, int& height);

// The default DACs loaded by the two mode sets.
const std::array<Rgb6, 256>& DefaultGraphicsDac();
const std::array<Rgb6, 256>& DefaultTextDac();

}  // namespace pc

// How a refresh's picture becomes pixels: the one road every machine takes to show it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pc/refresh.h"

namespace pc {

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

}  // namespace pc

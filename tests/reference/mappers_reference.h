// The rotozoomers written plainly: each pixel's texel in closed form. The row start moves by
// (b, -a) per row and the accumulator by (a, b) per pixel, all of it one 32-bit number whose
// high bytes of each half pick the texel's row and column. RotoZoom and RotoZoomAdd must give
// the same bytes; the benchmarks time the two side by side.
#pragma once

#include <cstdint>

#include "gfx/screen.h"

namespace plain {

// The texel of pixel x on band row j (0..139).
inline uint8_t WalkTexel(const uint8_t* texture, int16_t a, int16_t b, int x, int j) {
  const auto rowStart = static_cast<uint16_t>(a * -160 + j * b);
  const auto columnStart = static_cast<uint16_t>(b * -85 - j * a);
  const uint32_t step =
      (static_cast<uint32_t>(static_cast<uint16_t>(a)) << 16) | static_cast<uint16_t>(b);
  const uint32_t accumulator =
      ((static_cast<uint32_t>(rowStart) << 16) | columnStart) + (x + 1u) * step;  // mod 2^32
  return texture[(accumulator >> 24) * 256 + ((accumulator >> 8) & 0xFF)];
}

inline void RotoZoom(int16_t a, int16_t b, const uint8_t* texture, VirtualScreen destination) {
  for (int j = 0; j < 140; ++j)
    for (int x = 0; x < kScreenWidth; ++x)
      destination[(30 + j) * kScreenWidth + x] = WalkTexel(texture, a, b, x, j);
}

// Each pixel pair and its two texels added as one 16-bit number: the left pixel's carry reaches
// the right one, the right one's is lost.
inline void RotoZoomAdd(int16_t a, int16_t b, const uint8_t* texture, VirtualScreen destination) {
  for (int j = 0; j < 140; ++j)
    for (int x = 0; x < kScreenWidth; x += 2) {
      uint8_t* pixel = destination + (30 + j) * kScreenWidth + x;
      const int pair = (pixel[0] | pixel[1] << 8) +
                       (WalkTexel(texture, a, b, x, j) | WalkTexel(texture, a, b, x + 1, j) << 8);
      pixel[0] = static_cast<uint8_t>(pair);
      pixel[1] = static_cast<uint8_t>(pair >> 8);
    }
}

}  // namespace plain

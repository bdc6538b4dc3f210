// The DACs the BIOS loads when it sets a video mode.
#include <array>
#include <cstdint>

#include "pc/refresh.h"

namespace pc {
namespace {

std::array<Rgb6, 256> MakeGraphicsDac() {
  std::array<Rgb6, 256> d{};
  const uint8_t ega[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                              {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                              {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                              {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 16; ++i) d[i] = {ega[i][0], ega[i][1], ega[i][2]};
  const uint8_t grey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) d[16 + i] = {grey[i], grey[i], grey[i]};
  // Nine hue wheels of 24 entries: three brightnesses, each in three saturations.
  const uint8_t levels[9][5] = {{0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
                                {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
                                {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  // Blue to magenta to red to yellow to green to cyan and back, as level indices per component.
  const uint8_t wheel[24][3] = {{0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3},
                                {4, 0, 2}, {4, 0, 1}, {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0},
                                {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0}, {0, 4, 0}, {0, 4, 1},
                                {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};
  for (int block = 0; block < 9; ++block)
    for (int h = 0; h < 24; ++h)
      d[32 + block * 24 + h] = {levels[block][wheel[h][0]], levels[block][wheel[h][1]],
                                levels[block][wheel[h][2]]};
  return d;  // 248..255 stay black
}

std::array<Rgb6, 256> MakeTextDac() {
  std::array<Rgb6, 256> d{};
  // The 64 EGA colours: bits 0..2 are blue, green, red at 2/3, bits 3..5 the same at 1/3.
  for (int i = 0; i < 256; ++i) {
    int e = i & 63;
    auto level = [e](int hi, int lo) {
      return uint8_t(((e >> hi) & 1) * 42 + ((e >> lo) & 1) * 21);
    };
    d[i] = {level(2, 5), level(1, 4), level(0, 3)};
  }
  return d;
}

}  // namespace

const std::array<Rgb6, 256>& DefaultGraphicsDac() {
  static const auto dac = MakeGraphicsDac();
  return dac;
}

const std::array<Rgb6, 256>& DefaultTextDac() {
  static const auto dac = MakeTextDac();
  return dac;
}

}  // namespace pc

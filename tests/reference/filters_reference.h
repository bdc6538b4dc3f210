// The filters written plainly, a byte at a time: the four-neighbour blur read literally, and the
// decaying band blur with its carries passed from byte to byte by hand. BlurScreen, BlurTexture
// and BlurDecayBand must give the same bytes; the benchmarks time the two side by side.
#pragma once

#include <cstdint>

namespace plain {

// Forward and in place over offsets first..last, neighbour offsets wrapping at 65536.
inline void Blur(uint8_t* buffer, int first, int last, int width) {
  auto at = [&](int offset) { return buffer[static_cast<uint16_t>(offset)]; };
  for (int p = first; p <= last; ++p)
    buffer[p] = static_cast<uint8_t>(at(p - 1) + at(p + 1) + at(p - width) + at(p + width)) >> 2;
}

// One group of four pixels of the decaying blur. The sum's carry spills into the next pixel of
// the group and is lost after the fourth, as in the packed 32-bit add.
inline void DecayGroup(const uint8_t* source, uint8_t* destination, int p) {
  int carry = 0;
  uint8_t out[4];
  for (int k = 0; k < 4; ++k) {
    const int sum = source[p - 320 + k] + source[p + 320 + k] + source[p - 1 + k] +
                    source[p + 1 + k] + carry;
    carry = sum >> 8;
    const int quarter = (sum & 0xFF) >> 2;
    out[k] = static_cast<uint8_t>(quarter != 0 ? quarter - 1 : 0);
  }
  for (int k = 0; k < 4; ++k) destination[p + k] = out[k];
}

// Rows 30..169, group after group; in place when source and destination are one buffer.
inline void DecayBand(const uint8_t* source, uint8_t* destination) {
  for (int p = 30 * 320; p < 170 * 320; p += 4) DecayGroup(source, destination, p);
}

}  // namespace plain

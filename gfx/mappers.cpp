// Texture walks and plane mappers. Both texture coordinates ride in one 32-bit accumulator and
// the plane mapper adds two 16-bit offsets per 32-bit add; the carries between the halves that
// this produces are kept on purpose.
#include "gfx/mappers.h"

#include <cstring>

namespace {

constexpr int kBandFirstRow = 30;
constexpr int kBandRows = 140;

// Eight pixels' accumulators, offsets or texels at a time: whole 32-bit and 16-bit lanes,
// which the compiler keeps in vector registers.
using Accumulators8 = uint32_t __attribute__((vector_size(32)));
using Pairs4 = uint16_t __attribute__((vector_size(8)));

// Walks the band eight pixels at a time; `put` receives the group's destination and its eight
// texels, left to right.
template <typename Put>
inline void WalkBand(int16_t a, int16_t b, const uint8_t* texture, uint8_t* destination, Put put) {
  // Row start values are 16-bit: A * -160 and B * -85 wrap.
  auto rowStart = static_cast<uint16_t>(a * -160);
  auto columnStart = static_cast<uint16_t>(b * -85);
  const uint32_t step =
      (static_cast<uint32_t>(static_cast<uint16_t>(a)) << 16) | static_cast<uint16_t>(b);
  // Pixel x of a row takes the texel of start + (x + 1) * step, one 32-bit add per pixel: a
  // carry out of the column half bumps the row half, and the sum wraps at 32 bits.
  const Accumulators8 firstSteps = Accumulators8{1, 2, 3, 4, 5, 6, 7, 8} * step;
  const uint32_t groupStep = 8 * step;
  for (int y = kBandFirstRow; y < kBandFirstRow + kBandRows; ++y) {
    Accumulators8 accumulators =
        ((static_cast<uint32_t>(rowStart) << 16) | columnStart) + firstSteps;
    uint8_t* row = destination + y * kScreenWidth;
    for (int x = 0; x < kScreenWidth; x += 8) {
      // Texel row in bits 24..31 of the accumulator, column in bits 8..15.
      const Accumulators8 offsets =
          ((accumulators >> 16) & 0xFF00u) | ((accumulators >> 8) & 0xFFu);
      uint8_t texels[8];
      for (int k = 0; k < 8; ++k) texels[k] = texture[offsets[k]];
      put(row + x, texels);
      accumulators += groupStep;
    }
    rowStart = static_cast<uint16_t>(rowStart + b);     // 16-bit wrap
    columnStart = static_cast<uint16_t>(columnStart - a);
  }
}

}  // namespace

void RotoZoom(int16_t a, int16_t b, const uint8_t* texture, VirtualScreen destination) {
  WalkBand(a, b, texture, destination, [](uint8_t* group, const uint8_t* texels) {
    std::memcpy(group, texels, 8);
  });
}

void RotoZoomAdd(int16_t a, int16_t b, const uint8_t* texture, VirtualScreen destination) {
  WalkBand(a, b, texture, destination, [](uint8_t* group, const uint8_t* texels) {
    Pairs4 value, add;  // little-endian: the left pixel of each pair is the low byte
    std::memcpy(&value, group, 8);
    std::memcpy(&add, texels, 8);
    // 16-bit adds of pixel pairs: the left pixel's carry goes into the right pixel, the right
    // one's is lost.
    value += add;
    std::memcpy(group, &value, 8);
  });
}

void PlaneMapper(const ColumnTable& columns, const RowTable& rows, const uint8_t* source,
                 VirtualScreen destination) {
  for (int r = 0; r < kBandRows; ++r) {
    uint8_t* row = destination + (kBandFirstRow + r) * kScreenWidth;
    const uint32_t rowOffsets = rows[r];
    for (int x = 0; x < kScreenWidth; x += 4) {
      // Column pairs as little-endian 32-bit words, one 32-bit add each: a wrap of the even
      // column's sum past 65535 adds one to the odd column's offset.
      const uint32_t s23 =
          ((static_cast<uint32_t>(columns[x + 3]) << 16) | columns[x + 2]) + rowOffsets;
      const uint32_t s01 =
          ((static_cast<uint32_t>(columns[x + 1]) << 16) | columns[x]) + rowOffsets;
      // All four fetched before the group is stored, as one 32-bit store would.
      const uint8_t group[4] = {source[s01 & 0xFFFFu], source[s01 >> 16], source[s23 & 0xFFFFu],
                                source[s23 >> 16]};
      std::memcpy(row + x, group, 4);
    }
  }
}

// Texture walks and plane mappers. Both texture coordinates ride in one 32-bit accumulator and
// the plane mapper adds two 16-bit offsets per 32-bit add; the carries between the halves that
// this produces are kept on purpose.
#include "gfx/mappers.h"

#include <cstring>

namespace {

constexpr int kBandFirstRow = 30;
constexpr int kBandRows = 140;

// Texel of the accumulator: row in bits 24..31, column in bits 8..15.
inline uint8_t Texel(const uint8_t* texture, uint32_t accumulator) {
  return texture[((accumulator >> 16) & 0xFF00u) | ((accumulator >> 8) & 0xFFu)];
}

// Walks the band; `put` receives the pixel pair's destination and its two texels.
template <typename Put>
inline void WalkBand(int16_t a, int16_t b, const uint8_t* texture, uint8_t* destination, Put put) {
  // Row start values are 16-bit: A * -160 and B * -85 wrap.
  auto rowStart = static_cast<uint16_t>(a * -160);
  auto columnStart = static_cast<uint16_t>(b * -85);
  const uint32_t step = (static_cast<uint32_t>(static_cast<uint16_t>(a)) << 16) | static_cast<uint16_t>(b);
  for (int y = kBandFirstRow; y < kBandFirstRow + kBandRows; ++y) {
    // One 32-bit add per pixel: a carry out of the column half bumps the row half.
    uint32_t accumulator = (static_cast<uint32_t>(rowStart) << 16) | columnStart;
    uint8_t* row = destination + y * kScreenWidth;
    for (int x = 0; x < kScreenWidth; x += 2) {
      accumulator += step;
      uint8_t left = Texel(texture, accumulator);
      accumulator += step;
      uint8_t right = Texel(texture, accumulator);
      put(row + x, left, right);
    }
    rowStart = static_cast<uint16_t>(rowStart + b);     // 16-bit wrap
    columnStart = static_cast<uint16_t>(columnStart - a);
  }
}

}  // namespace

void RotoZoom(int16_t a, int16_t b, const uint8_t* texture, VirtualScreen destination) {
  WalkBand(a, b, texture, destination, [](uint8_t* pair, uint8_t left, uint8_t right) {
    pair[0] = left;
    pair[1] = right;
  });
}

void RotoZoomAdd(int16_t a, int16_t b, const uint8_t* texture, VirtualScreen destination) {
  WalkBand(a, b, texture, destination, [](uint8_t* pair, uint8_t left, uint8_t right) {
    uint16_t value;
    std::memcpy(&value, pair, 2);
    // One 16-bit add: the left pixel's carry goes into the right pixel, the right one's is lost.
    value = static_cast<uint16_t>(value + (left | (right << 8)));
    std::memcpy(pair, &value, 2);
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
      const uint32_t s23 = ((static_cast<uint32_t>(columns[x + 3]) << 16) | columns[x + 2]) + rowOffsets;
      const uint32_t s01 = ((static_cast<uint32_t>(columns[x + 1]) << 16) | columns[x]) + rowOffsets;
      // All four fetched before the group is stored, as one 32-bit store would.
      const uint8_t group[4] = {source[s01 & 0xFFFFu], source[s01 >> 16], source[s23 & 0xFFFFu],
                                source[s23 >> 16]};
      std::memcpy(row + x, group, 4);
    }
  }
}

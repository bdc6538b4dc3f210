// Whole-area filters. The blurs run forward in place on purpose: left and upper neighbours are
// already blurred when a pixel is computed, which is part of their look.
#include "gfx/filters.h"

#include <array>
#include <cstring>

namespace {

constexpr int kBandFirst = 30 * kScreenWidth;       // offset of row 30
constexpr int kBandEnd = 170 * kScreenWidth;        // one past row 169

// Blurs the run row[0..n-1] in place. `left` is the already-blurred pixel before the run and is
// updated to the last result; row[n] is the (old) right neighbour of the last pixel. The up and
// down rows are not written inside the run, so their three-neighbour sums are formed up front and
// only the left-neighbour chain stays serial.
inline void BlurRun(uint8_t* row, const uint8_t* up, const uint8_t* down, int n, uint8_t& left) {
  std::array<uint8_t, 320> partial;
  for (int i = 0; i < n; ++i)
    partial[i] = static_cast<uint8_t>(row[i + 1] + up[i] + down[i]);
  uint8_t carried = left;
  for (int i = 0; i < n; ++i) {
    // The four-neighbour sum is a byte sum: it wraps at 256 before the shift.
    carried = static_cast<uint8_t>(carried + partial[i]) >> 2;
    row[i] = carried;
  }
  left = carried;
}

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Per byte of a packed sum: shift right by 2, then subtract 1 unless the result is 0.
inline uint32_t DecayPacked(uint32_t sum) {
  uint32_t quarter = (sum >> 2) & 0x3F3F3F3Fu;
  // Bytes are 0..63 now, so adding 63 sets bit 6 exactly in the nonzero bytes, with no carry.
  uint32_t nonzero = ((quarter + 0x3F3F3F3Fu) >> 6) & 0x01010101u;
  return quarter - nonzero;
}

// In place, byte p-1 of the left word is the previous group's freshly stored top byte; kept in
// a register so the next group does not wait on a partly overlapping store.
void BlurDecayGroupsInPlace(uint8_t* buffer, int first, int end, uint32_t& previousTop) {
  for (int p = first; p < end; p += 4) {
    uint32_t sum = Load32(buffer + p - 320) + Load32(buffer + p + 320) + (Load32(buffer + p) << 8) +
                   Load32(buffer + p + 1);
    // 32-bit adds: a byte sum above 255 carries into the next pixel, the top carry is lost.
    sum += previousTop;
    Store32(buffer + p, DecayPacked(sum));
    // Only the top byte feeds the next group; working it out alone keeps the chain short.
    const uint32_t top = sum >> 26;
    previousTop = top - (top != 0);
  }
}

// A row at a time. The row above is finished and the row itself not yet written, so every
// group's sum without its left byte (the previous group's top, 0..62) can be formed at once.
// Adding that byte changes the group's own top only when it carries out of the low 26 bits,
// which only a sum within 63 of that boundary can do: a row with none such has every top known
// up front, and its groups are independent. Any other row takes the chain, group by group.
void BlurDecayBandInPlace(uint8_t* buffer) {
  constexpr int kGroups = kScreenWidth / 4;
  constexpr uint32_t kLow26 = (1u << 26) - 1;
  uint32_t previousTop = buffer[kBandFirst - 1];
  std::array<uint32_t, kGroups> sums, tops;
  for (int row = kBandFirst; row < kBandEnd; row += kScreenWidth) {
    uint32_t nearCarry = 0;
    for (int k = 0; k < kGroups; ++k) {
      const uint8_t* p = buffer + row + 4 * k;
      // The left word of the group, its low byte left for the previous group's top.
      sums[k] = Load32(p - 320) + Load32(p + 320) + (Load32(p) << 8) + Load32(p + 1);
      nearCarry |= (sums[k] & kLow26) > kLow26 - 63;
    }
    if (nearCarry != 0) {
      BlurDecayGroupsInPlace(buffer, row, row + kScreenWidth, previousTop);
      continue;
    }
    for (int k = 0; k < kGroups; ++k) {
      const uint32_t top = sums[k] >> 26;
      tops[k] = top - (top != 0);
    }
    Store32(buffer + row, DecayPacked(sums[0] + previousTop));
    for (int k = 1; k < kGroups; ++k)
      Store32(buffer + row + 4 * k, DecayPacked(sums[k] + tops[k - 1]));
    previousTop = tops[kGroups - 1];
  }
}

void BlurDecayBandSeparate(const uint8_t* __restrict source, uint8_t* __restrict destination) {
  for (int p = kBandFirst; p < kBandEnd; p += 4) {
    uint32_t sum = Load32(source + p - 320) + Load32(source + p + 320) + Load32(source + p - 1) +
                   Load32(source + p + 1);
    Store32(destination + p, DecayPacked(sum));
  }
}

// Offsets of the sparkle's 32 pixels from (x, y): rows 1 and 6 cover x+2..x+5, rows 2..5 x+1..x+6.
constexpr std::array<int16_t, 32> kSparkleOffsets = [] {
  std::array<int16_t, 32> offsets{};
  int n = 0;
  for (int row = 1; row <= 6; ++row) {
    bool narrow = row == 1 || row == 6;
    for (int column = narrow ? 2 : 1; column <= (narrow ? 5 : 6); ++column)
      offsets[n++] = static_cast<int16_t>(row * kScreenWidth + column);
  }
  return offsets;
}();

}  // namespace

void BlurScreen(VirtualScreen buffer) {
  constexpr int kFirst = 320, kEnd = 63320;
  uint8_t left = buffer[kFirst - 1];
  for (int p = kFirst; p < kEnd; p += kScreenWidth) {
    int n = kEnd - p < kScreenWidth ? kEnd - p : kScreenWidth;
    BlurRun(buffer + p, buffer + p - kScreenWidth, buffer + p + kScreenWidth, n, left);
  }
}

void BlurTexture(TextureMap buffer) {
  // Row by row; the upper and lower rows wrap around the 256 rows, and the left neighbour of
  // offset 0 is offset 65535, which itself is never blurred.
  uint8_t left = buffer[65535];
  for (int v = 0; v < 256; ++v) {
    int n = v == 255 ? 255 : 256;
    BlurRun(buffer + v * 256, buffer + ((v - 1) & 255) * 256, buffer + ((v + 1) & 255) * 256, n,
            left);
  }
}

void BlurDecayBand(const uint8_t* source, VirtualScreen destination) {
  if (source == destination)
    BlurDecayBandInPlace(destination);
  else
    BlurDecayBandSeparate(source, destination);
}

void ShiftOddLines(int16_t add, int16_t start, int16_t lines, int16_t offset,
                   VirtualScreen buffer) {
  const auto addByte = static_cast<uint8_t>(add);
  const long last = static_cast<uint16_t>(start) + 320L * lines + (offset > 0 ? offset : 0);
  if (offset >= 0 && lines > 0 && last <= kBufferStorage) {
    // Nothing wraps and every fetch lies ahead of or between the bytes already processed, so
    // each odd line reads only old values: a copy of the line taken first gives the same result.
    uint8_t* line = buffer + static_cast<uint16_t>(start);
    std::array<uint8_t, 320> fetched;
    std::array<uint16_t, 160> pairs;
    for (int n = 0; n < lines; ++n, line += kScreenWidth) {
      if ((n & 1) == 0 && addByte == 0) continue;  // adding 0 to an even line changes nothing
      std::memcpy(fetched.data(), (n & 1) ? line + offset : line, 320);
      std::memcpy(pairs.data(), line, 320);
      // Pairs of pixels as little-endian 16-bit words: the low byte is the processed pixel.
      for (int k = 0; k < 160; ++k)
        pairs[k] = static_cast<uint16_t>((pairs[k] & 0xFF00) |
                                         static_cast<uint8_t>(fetched[2 * k] + addByte));
      std::memcpy(line, pairs.data(), 320);
    }
    return;
  }
  for (int n = 0; n < lines; ++n) {
    // Line starts and fetch offsets are 16-bit: they wrap at 65536.
    const auto line = static_cast<uint16_t>(start + kScreenWidth * n);
    const uint16_t fetch = (n & 1) ? static_cast<uint16_t>(offset) : 0;
    for (int k = 0; k < 160; ++k) {
      const auto p = static_cast<uint16_t>(line + 2 * k);
      buffer[p] = static_cast<uint8_t>(buffer[static_cast<uint16_t>(p + fetch)] + addByte);
    }
  }
}

void PlotSparkle(int16_t x, int16_t y, VirtualScreen buffer) {
  // Linear 16-bit offsets: a blob past the right edge continues on the next row.
  const auto origin = static_cast<uint16_t>(y * kScreenWidth + x);
  for (int16_t d : kSparkleOffsets) buffer[static_cast<uint16_t>(origin + d)] |= 63;
}

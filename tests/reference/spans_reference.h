// The span and line rules written plainly, a pixel at a time: what DrawSpan, AddSpanBand,
// FillSpanBandIfZero, TexSpanShaded and AddLine must do. The tests hold the fast forms to
// these on tables and seeded random inputs; the benchmarks time the two side by side.
#pragma once

#include <cstdint>
#include <utility>

#include "gfx/screen.h"

namespace plain {

inline int RowOffset(int y) { return y * kScreenWidth; }

// Orders x1..x2 and clamps it to the screen's columns; false when the row is outside top..bottom
// or the run misses the screen.
inline bool ClipSpan(int& x1, int& x2, int y, int top, int bottom) {
  if (x1 > x2) std::swap(x1, x2);
  if (y < top || y > bottom) return false;
  if (x2 < 0 || x1 > kScreenWidth - 1) return false;
  if (x1 < 0) x1 = 0;
  if (x2 > kScreenWidth - 1) x2 = kScreenWidth - 1;
  return true;
}

inline void DrawSpan(int16_t x1, int16_t x2, int16_t y, uint8_t colour, VirtualScreen buffer) {
  int left = x1, right = x2;
  if (!ClipSpan(left, right, y, 0, kScreenHeight - 1)) return;
  for (int x = left; x <= right; ++x) buffer[RowOffset(y) + x] = colour;
}

// A pixel of exactly 1 counts as 129; the sum wraps at 256.
inline void AddSpanBand(int16_t x1, int16_t x2, int16_t y, uint8_t value, VirtualScreen buffer) {
  int left = x1, right = x2;
  if (!ClipSpan(left, right, y, 30, 170)) return;
  for (int x = left; x <= right; ++x) {
    uint8_t& p = buffer[RowOffset(y) + x];
    p = static_cast<uint8_t>(p + (p == 1 ? 128 : 0) + value);
  }
}

inline void FillSpanBandIfZero(int16_t x1, int16_t x2, int16_t y, uint8_t colour,
                               VirtualScreen buffer) {
  int left = x1, right = x2;
  if (!ClipSpan(left, right, y, 30, 170)) return;
  for (int x = left; x <= right; ++x)
    if (buffer[RowOffset(y) + x] == 0) buffer[RowOffset(y) + x] = colour;
}

// The 8.8 step across n pixels: the 16-bit quotient of 128 times the difference, doubled.
inline uint16_t SpanStep(uint8_t from, uint8_t to, int16_t n) {
  if (n == 0) return 0;
  const int16_t quotient = static_cast<int16_t>(((to - from) * 128) / n);
  return static_cast<uint16_t>(2 * quotient);
}

// u and v walk in 8.8 from the left end; the texel's row is v's high byte, its column u's.
// Columns left of the screen are stepped over, not drawn; the steps keep the unclamped length.
inline void TexSpanShaded(int16_t xl, int16_t xr, int16_t y, uint8_t ul, uint8_t vl, uint8_t ur,
                          uint8_t vr, const uint8_t* texture, VirtualScreen destination,
                          uint8_t shade) {
  if (xr < 0 || xl > kScreenWidth - 1) return;
  if (y < 0 || y > kScreenHeight - 1) return;
  const int16_t n = static_cast<int16_t>(xr - xl);  // 16-bit
  const uint16_t su = SpanStep(ul, ur, n), sv = SpanStep(vl, vr, n);
  uint16_t u = static_cast<uint16_t>(ul << 8), v = static_cast<uint16_t>(vl << 8);
  for (int x = xl; x <= xr && x <= kScreenWidth - 1; ++x) {
    if (x >= 0)
      destination[RowOffset(y) + x] =
          static_cast<uint8_t>(texture[(v & 0xFF00) | (u >> 8)] + shade);  // mod 256
    u = static_cast<uint16_t>(u + su);
    v = static_cast<uint16_t>(v + sv);
  }
}

// Bresenham from the upper end, adding value (mod 256) at every point on the screen; points off
// it are skipped and the walk goes on.
inline void AddLine(int16_t x1in, int16_t y1in, int16_t x2in, int16_t y2in, uint8_t value,
                    VirtualScreen buffer) {
  int x1 = x1in, y1 = y1in, x2 = x2in, y2 = y2in;
  if (y1 > y2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  int dx = x2 - x1;
  const int dy = y2 - y1;
  int step = 1;
  if (dx <= 0) {
    step = -1;
    dx = -dx;
  }
  int x = x1, y = y1;
  auto visit = [&] {
    if (x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight)
      buffer[RowOffset(y) + x] = static_cast<uint8_t>(buffer[RowOffset(y) + x] + value);
  };
  visit();
  if (dx > dy) {
    int error = 2 * dy - dx;
    for (int i = 0; i < dx; ++i) {
      if (error >= 0) {
        ++y;
        error -= 2 * dx;
      }
      error += 2 * dy;
      x += step;
      visit();
    }
  } else {
    int error = 2 * dx - dy;
    for (int i = 0; i < dy; ++i) {
      if (error >= 0) {
        x += step;
        error -= 2 * dy;
      }
      error += 2 * dx;
      ++y;
      visit();
    }
  }
}

}  // namespace plain

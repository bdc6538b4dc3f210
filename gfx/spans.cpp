// Spans, vertical runs, boxes and Bresenham lines over a 320x200 buffer.
#include "gfx/spans.h"

#include <cstring>
#include <utility>

namespace {

// Row start from two shifts, y * 256 + y * 64, with no multiply.
inline uint16_t RowOffset(int y) {
  return static_cast<uint16_t>((y << 8) + (y << 6));
}

// Orders, row-tests, rejects and clamps a run; false when nothing is to be drawn.
// On success x1..x2 lie within 0..319 and x1 <= x2.
inline bool ClipSpan(int& x1, int& x2, int y, int top, int bottom) {
  if (x1 > x2) std::swap(x1, x2);
  if (y < top || y > bottom) return false;
  if (x2 < 0 || x1 > kScreenWidth - 1) return false;
  if (x1 < 0) x1 = 0;
  if (x2 > kScreenWidth - 1) x2 = kScreenWidth - 1;
  return true;
}

constexpr int kBandTop = 30;
constexpr int kBandBottom = 170;

// One Bresenham walk shared by DrawLine and AddLine; plot(pixel) applies the pixel rule.
template <typename Plot>
inline void WalkLine(int x1, int y1, int x2, int y2, VirtualScreen buffer, Plot plot) {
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
  // Unsigned tests, so that negative coordinates fail as well.
  const auto inside = [](int px, int py) {
    return static_cast<unsigned>(px) < kScreenWidth && static_cast<unsigned>(py) < kScreenHeight;
  };
  if (inside(x1, y1) && inside(x2, y2)) {
    // Every point of a line between two visible ends is visible: the same walk, with no test
    // per point, moving one pointer.
    uint8_t* pixel = buffer + RowOffset(y1) + x1;
    plot(*pixel);
    if (dx > dy) {
      int error = 2 * dy - dx;
      for (int i = 0; i < dx; ++i) {
        if (error >= 0) {
          pixel += kScreenWidth;
          error -= 2 * dx;
        }
        error += 2 * dy;
        pixel += step;
        plot(*pixel);
      }
    } else {
      int error = 2 * dx - dy;
      for (int i = 0; i < dy; ++i) {
        if (error >= 0) {
          pixel += step;
          error -= 2 * dy;
        }
        error += 2 * dx;
        pixel += kScreenWidth;
        plot(*pixel);
      }
    }
    return;
  }
  int x = x1;
  int y = y1;
  auto visit = [&] {
    if (inside(x, y)) plot(buffer[RowOffset(y) + x]);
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

// Sixteen pixels as one vector: the band rules work on all of them at once.
using Pixels16 = uint8_t __attribute__((vector_size(16)));
// Lane numbers 0..15, to mask off the lanes past a run's end.
constexpr Pixels16 kLanes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// Applies rule (16 pixels in, 16 out) over the count pixels from pixel, sixteen at a time; the
// last vector's lanes past the run are stored back as they were. Those bytes lie within the
// buffer's 65536 bytes of storage: a band row ends 10000 bytes before it does.
template <typename Rule>
inline void RuleOverRun(uint8_t* pixel, int count, Rule rule) {
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    Pixels16 p;
    std::memcpy(&p, pixel + i, 16);
    p = rule(p);
    std::memcpy(pixel + i, &p, 16);
  }
  if (i == count) return;
  Pixels16 p;
  std::memcpy(&p, pixel + i, 16);
  const Pixels16 inside = kLanes < static_cast<uint8_t>(count - i);  // all ones within the run
  p = (rule(p) & inside) | (p & ~inside);
  std::memcpy(pixel + i, &p, 16);
}

// Stores colour over the count pixels (1..320) from pixel: whole vectors and one more ending on
// the last pixel, or two overlapping words for a short run. The runs of the fillers are mostly a
// few dozen pixels, where a call to memset cost more than the stores.
inline void FillRun(uint8_t* pixel, int count, uint8_t colour) {
  if (count >= 16) {
    const Pixels16 fill = Pixels16{} + colour;
    for (int i = 0; i + 16 < count; i += 16) std::memcpy(pixel + i, &fill, 16);
    std::memcpy(pixel + count - 16, &fill, 16);
  } else if (count >= 8) {
    const uint64_t fill = 0x0101010101010101ull * colour;
    std::memcpy(pixel, &fill, 8);
    std::memcpy(pixel + count - 8, &fill, 8);
  } else if (count >= 4) {
    const uint32_t fill = 0x01010101u * colour;
    std::memcpy(pixel, &fill, 4);
    std::memcpy(pixel + count - 4, &fill, 4);
  } else {  // 1..3 pixels: the first, the middle and the last cover them
    pixel[0] = colour;
    pixel[count / 2] = colour;
    pixel[count - 1] = colour;
  }
}

// A band run that stores colour only over pixels holding trigger.
inline void FillBandWhere(uint8_t trigger, int16_t x1, int16_t x2, int16_t y, uint8_t colour,
                          VirtualScreen buffer) {
  int left = x1, right = x2;
  if (!ClipSpan(left, right, y, kBandTop, kBandBottom)) return;
  RuleOverRun(buffer + RowOffset(y) + left, right - left + 1, [=](Pixels16 p) {
    const Pixels16 hit = p == trigger;  // all ones where the pixel holds the trigger
    return (colour & hit) | (p & ~hit);
  });
}

}  // namespace

void DrawSpan(int16_t x1, int16_t x2, int16_t y, uint8_t colour, VirtualScreen buffer) {
  int left = x1, right = x2;
  if (!ClipSpan(left, right, y, 0, kScreenHeight - 1)) return;
  FillRun(buffer + RowOffset(y) + left, right - left + 1, colour);
}

void AddSpanBand(int16_t x1, int16_t x2, int16_t y, uint8_t value, VirtualScreen buffer) {
  int left = x1, right = x2;
  if (!ClipSpan(left, right, y, kBandTop, kBandBottom)) return;
  RuleOverRun(buffer + RowOffset(y) + left, right - left + 1, [=](Pixels16 p) {
    // A background of 1 counts as 129, so the first add lifts it into the upper half.
    const Pixels16 one = p == 1;
    return static_cast<Pixels16>(p + (one & 128) + value);  // mod 256
  });
}

void FillSpanBandIfZero(int16_t x1, int16_t x2, int16_t y, uint8_t colour, VirtualScreen buffer) {
  FillBandWhere(0, x1, x2, y, colour, buffer);
}

void FillSpanBandIf254(int16_t x1, int16_t x2, int16_t y, uint8_t colour, VirtualScreen buffer) {
  FillBandWhere(254, x1, x2, y, colour, buffer);
}

void DrawVLine(int16_t x, int16_t y1, int16_t y2, uint8_t colour, VirtualScreen buffer) {
  if (static_cast<uint16_t>(x) > kScreenWidth - 1) return;  // negative x fails as well
  int top = y1, bottom = y2;
  if (top > bottom) std::swap(top, bottom);
  // Rows off the screen are the caller's mistake; they are dropped instead of written.
  if (top < 0) top = 0;
  if (bottom > kScreenHeight - 1) bottom = kScreenHeight - 1;
  uint8_t* pixel = buffer + x;
  for (int y = top; y <= bottom; ++y) pixel[RowOffset(y)] = colour;
}

void FillBox(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour,
             VirtualScreen buffer) {
  for (int y = y1; y <= y2; ++y) DrawSpan(x1, x2, static_cast<int16_t>(y), colour, buffer);
}

void DrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour,
              VirtualScreen buffer) {
  WalkLine(x1, y1, x2, y2, buffer, [colour](uint8_t& pixel) { pixel = colour; });
}

void AddLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t value,
             VirtualScreen buffer) {
  WalkLine(x1, y1, x2, y2, buffer,
           [value](uint8_t& pixel) { pixel = static_cast<uint8_t>(pixel + value); });  // mod 256
}

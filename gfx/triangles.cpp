// Flat-colour triangle fillers: one with 32-bit edges over rows 1..196, two for the letterbox
// band with the 16-bit edge products of the meshes they were made for.
#include <utility>

#include "gfx/rasterizer.h"
#include "gfx/spans.h"

namespace {

constexpr int kLastColumn = kScreenWidth - 1;
constexpr int kLastWalkedRow = 196;  // the row walk stops after this row

struct Vertex {
  int16_t x, y;
};

// Top, middle and bottom by y; false when all three share a row (nothing is drawn, as the
// same three points passed to FillTexQuad would draw nothing).
inline bool SortByRow(Vertex& top, Vertex& middle, Vertex& bottom) {
  if (middle.y < top.y) std::swap(top, middle);
  if (bottom.y < top.y) std::swap(top, bottom);
  if (bottom.y < middle.y) std::swap(middle, bottom);
  return top.y != bottom.y;
}

// x on the edge a..b at row y, in 32-bit integers. Worked in 64 bits and cut back, so that the
// far-off vertices which overflow a 32-bit product wrap instead of being undefined.
inline int EdgeX32(Vertex a, Vertex b, int y) {
  const int32_t product = static_cast<int32_t>(int64_t{y - a.y} * (b.x - a.x));  // 32-bit wrap
  return static_cast<int32_t>(a.x + int64_t{product / (b.y - a.y)});  // 32-bit wrap
}

// x on the edge a..b at row y, the way the band fillers do it: the product keeps its low
// 16 bits as a signed number and the divide and the add are 16-bit.
inline int EdgeX16(Vertex a, Vertex b, int y) {
  const int16_t product = static_cast<int16_t>(  // 16-bit product, overflow wraps
      static_cast<int16_t>(y - a.y) * static_cast<int16_t>(b.x - a.x));
  const int16_t divisor = static_cast<int16_t>(b.y - a.y);
  // Computed wide and cut: -32768 / -1 wraps to -32768 instead of trapping.
  const int16_t quotient = static_cast<int16_t>(product / divisor);
  return static_cast<int16_t>(a.x + quotient);  // 16-bit add
}

// Walks rows first..last (already limited to the filler's window) and hands each row's
// clamped run to span(left, right, y); Edge gives the x of an edge at a row.
template <int (*Edge)(Vertex, Vertex, int), typename Span>
inline void WalkTriangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3,
                         int window_top, int window_bottom, Span span) {
  Vertex top{x1, y1}, middle{x2, y2}, bottom{x3, y3};
  if (!SortByRow(top, middle, bottom)) return;
  const int first = top.y > window_top ? top.y : window_top;
  const int last = bottom.y < window_bottom ? bottom.y : window_bottom;
  for (int y = first; y <= last; ++y) {
    const int xa = Edge(top, bottom, y);
    int xb;
    if (y < middle.y) {
      xb = Edge(top, middle, y);
    } else if (bottom.y == middle.y) {
      xb = middle.x;
    } else {
      xb = Edge(middle, bottom, y);
    }
    int left = xa, right = xb;
    if (left > right) std::swap(left, right);
    // A run ending exactly on column 0, or starting exactly on 319, is not drawn.
    if (right <= 0 || left >= kLastColumn) continue;
    if (left < 0) left = 0;
    if (right > kLastColumn) right = kLastColumn;
    span(static_cast<int16_t>(left), static_cast<int16_t>(right), static_cast<int16_t>(y));
  }
}

// Rows 1..196: row 0 is never drawn and the walk stops after 196.
constexpr int kScreenTop = 1;
// Rows 31..169: strictly inside the letterbox rows 30 and 170.
constexpr int kBandTop = 31;
constexpr int kBandBottom = 169;

}  // namespace

void FillTriangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3,
                  uint8_t colour, VirtualScreen destination) {
  WalkTriangle<EdgeX32>(x1, y1, x2, y2, x3, y3, kScreenTop, kLastWalkedRow,
                        [&](int16_t left, int16_t right, int16_t y) {
                          DrawSpan(left, right, y, colour, destination);
                        });
}

void FillTriangleBand(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3,
                      uint8_t colour, VirtualScreen destination) {
  WalkTriangle<EdgeX16>(x1, y1, x2, y2, x3, y3, kBandTop, kBandBottom,
                        [&](int16_t left, int16_t right, int16_t y) {
                          DrawSpan(left, right, y, colour, destination);
                        });
}

void FillTriangleBand254(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3,
                         int16_t y3, uint8_t colour, VirtualScreen destination) {
  WalkTriangle<EdgeX16>(x1, y1, x2, y2, x3, y3, kBandTop, kBandBottom,
                        [&](int16_t left, int16_t right, int16_t y) {
                          FillSpanBandIf254(left, right, y, colour, destination);
                        });
}

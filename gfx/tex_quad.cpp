// The texture-mapped quad filler: an extent table filled by four edge scans in 9.7 fixed
// point, then one textured span per row in 8.8 fixed point.
#include <algorithm>
#include <array>

#include "gfx/rasterizer.h"

int16_t QuadClipTop = 0;
int16_t QuadClipBottom = 0;

namespace {

constexpr int kLastColumn = kScreenWidth - 1;
constexpr int kLastRow = kScreenHeight - 1;

// Row start from two shifts, y * 256 + y * 64, with no multiply.
inline uint16_t RowOffset(int y) {
  return static_cast<uint16_t>((y << 8) + (y << 6));
}

// Texture step of a span: twice the 7-bit-fraction step, so the low bit is always 0.
inline uint16_t SpanStep(uint8_t from, uint8_t to, int16_t n) {
  if (n == 0) return 0;
  const int16_t quotient = static_cast<int16_t>(((to - from) * 128) / n);  // 16-bit divide
  return static_cast<uint16_t>(2 * quotient);  // 16-bit wrap, as the accumulators do
}

// Walks u and v across xl..xr of row y and applies pixel(destination byte, texel).
// Pixels left of column 0 or right of 319 are skipped (the accumulators still advance), and
// a row off the screen draws nothing, so no write leaves the destination.
template <typename Pixel>
inline void WalkTexSpan(int xl, int xr, int y, uint8_t ul, uint8_t vl, uint16_t su, uint16_t sv,
                        const uint8_t* texture, VirtualScreen destination, Pixel pixel) {
  if (static_cast<unsigned>(y) > kLastRow) return;
  uint16_t u = static_cast<uint16_t>(ul << 8);
  uint16_t v = static_cast<uint16_t>(vl << 8);
  if (xl < 0) {
    const uint32_t skipped = static_cast<uint32_t>(-xl);
    u = static_cast<uint16_t>(u + skipped * su);  // same as `skipped` wrapping adds
    v = static_cast<uint16_t>(v + skipped * sv);
    xl = 0;
  }
  if (xr > kLastColumn) xr = kLastColumn;
  const int count = xr - xl + 1;
  if (count <= 0) return;
  // Eight pixels at a time: their u and v in 16-bit lanes (each wrapping on its own, as the
  // accumulators do), their texel offsets formed in the lanes, then the eight fetches alone.
  using Lanes8 = uint16_t __attribute__((vector_size(16)));
  constexpr Lanes8 kLane = {0, 1, 2, 3, 4, 5, 6, 7};
  Lanes8 us = u + kLane * su;
  Lanes8 vs = v + kLane * sv;
  const auto su8 = static_cast<uint16_t>(8 * su), sv8 = static_cast<uint16_t>(8 * sv);
  uint8_t* out = destination + RowOffset(y) + xl;
  int k = 0;
  for (; k + 8 <= count; k += 8) {
    const Lanes8 offsets = (vs & 0xFF00) | (us >> 8);
    uint8_t texels[8];
    for (int i = 0; i < 8; ++i) texels[i] = texture[offsets[i]];
    for (int i = 0; i < 8; ++i) out[k + i] = pixel(out[k + i], texels[i]);
    us += su8;
    vs += sv8;
  }
  const Lanes8 offsets = (vs & 0xFF00) | (us >> 8);  // the last few pixels
  for (int i = 0; k + i < count; ++i) out[k + i] = pixel(out[k + i], texture[offsets[i]]);
}

struct RowExtent {
  int16_t left;
  int16_t right;
  uint8_t left_u, left_v, right_u, right_v;
};
constexpr int16_t kNoLeft = 32766;
constexpr int16_t kNoRight = -32767;

// One edge of the quad into the extent table. Rows outside the clip settings, and rows
// outside the table, are passed over with the accumulators advanced as if walked.
void ScanEdge(int16_t xa, int16_t ya, uint8_t ua, uint8_t va, int16_t xb, int16_t yb,
              uint8_t ub, uint8_t vb, std::array<RowExtent, kScreenHeight>& extents) {
  if (ya == yb) return;
  if (ya > yb) {
    std::swap(xa, xb);
    std::swap(ya, yb);
    std::swap(ua, ub);
    std::swap(va, vb);
  }
  const int16_t n = static_cast<int16_t>(yb - ya);  // 16-bit
  // 16-bit products and divides; computed wide then cut, so no division can trap.
  const uint16_t dx = static_cast<uint16_t>(static_cast<int16_t>((xb - xa) * 128) / n);
  const uint16_t du = static_cast<uint16_t>(static_cast<int16_t>((ub - ua) * 128) / n);
  const uint16_t dv = static_cast<uint16_t>(static_cast<int16_t>((vb - va) * 128) / n);
  const int first = std::max({static_cast<int>(ya), QuadClipTop + 1, 0});
  const int last = std::min({static_cast<int>(yb), QuadClipBottom - 1, kLastRow});
  if (first > last) return;
  const uint32_t skipped = static_cast<uint32_t>(first - ya);
  // Start values X = xa * 128 etc., advanced over the skipped rows; all wrap at 16 bits.
  uint16_t x_acc = static_cast<uint16_t>(static_cast<uint32_t>(xa * 128) + skipped * dx);
  uint16_t u_acc = static_cast<uint16_t>(static_cast<uint32_t>(ua * 128) + skipped * du);
  uint16_t v_acc = static_cast<uint16_t>(static_cast<uint32_t>(va * 128) + skipped * dv);
  for (int y = first; y <= last; ++y) {
    RowExtent& row = extents[y];
    const int16_t x = static_cast<int16_t>(x_acc >> 7);  // unsigned: 0..511
    const uint8_t u = static_cast<uint8_t>(u_acc >> 7);
    const uint8_t v = static_cast<uint8_t>(v_acc >> 7);
    // Strict comparisons: on a tie the earlier edge keeps the extent and its texels.
    if (x < row.left) {
      row.left = x;
      row.left_u = u;
      row.left_v = v;
    }
    if (x > row.right) {
      row.right = x;
      row.right_u = u;
      row.right_v = v;
    }
    x_acc = static_cast<uint16_t>(x_acc + dx);  // 16-bit wrap
    u_acc = static_cast<uint16_t>(u_acc + du);
    v_acc = static_cast<uint16_t>(v_acc + dv);
  }
}

template <typename Span>
inline void DrawExtents(const std::array<RowExtent, kScreenHeight>& extents, int top,
                        int bottom, Span span) {
  for (int y = top; y <= bottom; ++y) {
    const RowExtent& row = extents[y];
    if (row.left > row.right) continue;  // reached by no edge
    span(row, static_cast<int16_t>(y));
  }
}

}  // namespace

void TexSpan(int16_t xl, int16_t xr, int16_t y, uint8_t ul, uint8_t vl, uint8_t ur, uint8_t vr,
             const uint8_t* texture, VirtualScreen destination) {
  const int16_t n = static_cast<int16_t>(xr - xl);  // 16-bit
  WalkTexSpan(xl, xr, y, ul, vl, SpanStep(ul, ur, n), SpanStep(vl, vr, n), texture, destination,
              [](uint8_t, uint8_t texel) { return texel; });
}

void TexSpanMasked(int16_t xl, int16_t xr, int16_t y, uint8_t ul, uint8_t vl, uint8_t ur,
                   uint8_t vr, const uint8_t* texture, VirtualScreen destination) {
  if (xr < 0 || xl > kLastColumn) return;
  const int16_t n = static_cast<int16_t>(xr - xl);  // steps keep the unclamped length
  WalkTexSpan(xl, xr, y, ul, vl, SpanStep(ul, ur, n), SpanStep(vl, vr, n), texture, destination,
              [](uint8_t old, uint8_t texel) {
                // Signed byte at least 20: texels 20..127 are the picture, the rest is holes.
                // Selected with a mask: holes come at random, a branch would mispredict.
                const uint8_t keep = static_cast<uint8_t>(-(static_cast<int8_t>(texel) >= 20));
                return static_cast<uint8_t>(old ^ ((old ^ texel) & keep));
              });
}

void TexSpanShaded(int16_t xl, int16_t xr, int16_t y, uint8_t ul, uint8_t vl, uint8_t ur,
                   uint8_t vr, const uint8_t* texture, VirtualScreen destination,
                   uint8_t shade) {
  if (xr < 0 || xl > kLastColumn) return;
  const int16_t n = static_cast<int16_t>(xr - xl);  // steps keep the unclamped length
  WalkTexSpan(xl, xr, y, ul, vl, SpanStep(ul, ur, n), SpanStep(vl, vr, n), texture, destination,
              [shade](uint8_t, uint8_t texel) {
                return static_cast<uint8_t>(texel + shade);  // mod 256
              });
}

void FillTexQuad(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3,
                 int16_t x4, int16_t y4, uint8_t u1, uint8_t v1, uint8_t u2, uint8_t v2,
                 uint8_t u3, uint8_t v3, uint8_t u4, uint8_t v4, const uint8_t* texture,
                 VirtualScreen destination, int16_t mode, uint8_t shade) {
  int ymin = std::min({y1, y2, y3, y4});
  int ymax = std::max({y1, y2, y3, y4});
  if (ymin < QuadClipTop) ymin = QuadClipTop;
  if (ymax > QuadClipBottom) ymax = QuadClipBottom;
  if (ymin > kLastRow || ymax < 0) return;
  // Only rows ymin..ymax of the table can be touched; clip settings beyond the screen
  // leave the table's 200 rows as the limit.
  const int top = std::max(ymin, 0);
  const int bottom = std::min(ymax, kLastRow);
  if (top > bottom) return;

  std::array<RowExtent, kScreenHeight> extents;
  for (int y = top; y <= bottom; ++y) {
    extents[y].left = kNoLeft;
    extents[y].right = kNoRight;
  }
  ScanEdge(x1, y1, u1, v1, x2, y2, u2, v2, extents);
  ScanEdge(x2, y2, u2, v2, x3, y3, u3, v3, extents);
  ScanEdge(x3, y3, u3, v3, x4, y4, u4, v4, extents);
  ScanEdge(x4, y4, u4, v4, x1, y1, u1, v1, extents);

  switch (mode) {
    case kQuadMasked:
      DrawExtents(extents, top, bottom, [&](const RowExtent& r, int16_t y) {
        TexSpanMasked(r.left, r.right, y, r.left_u, r.left_v, r.right_u, r.right_v, texture,
                      destination);
      });
      break;
    case kQuadPlain:
      DrawExtents(extents, top, bottom, [&](const RowExtent& r, int16_t y) {
        TexSpan(r.left, r.right, y, r.left_u, r.left_v, r.right_u, r.right_v, texture,
                destination);
      });
      break;
    case kQuadShaded:
      DrawExtents(extents, top, bottom, [&](const RowExtent& r, int16_t y) {
        TexSpanShaded(r.left, r.right, y, r.left_u, r.left_v, r.right_u, r.right_v, texture,
                      destination, shade);
      });
      break;
    default:
      break;
  }
}

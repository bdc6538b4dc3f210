// The routines made faster without changing a pixel, each beside its earlier form (kept here
// only, as the reference): "BM_<routine>/earlier" and "BM_<routine>/now" do the same work, and
// per_pixel (or per_item) says what one pixel (or conversion) costs. CopyScreen is the floor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "gfx/filters.h"
#include "gfx/mappers.h"
#include "gfx/mesh_text.h"
#include "gfx/real_coord.h"
#include "gfx/rasterizer.h"
#include "gfx/screen.h"
#include "gfx/spans.h"
#include "tests/support/seeded_random.h"

namespace earlier {

// ---- The earlier forms ----------------------------------------------------------------------

void OverlayScreen(int16_t value, const uint8_t* source, VirtualScreen destination) {
  // Zero bytes in source are holes that leave the destination alone; a nonzero byte is written
  // even when its sum comes to 0. With value -46, source 46 writes 0 and source 10 writes 220.
  for (int i = 0; i < kScreenBytes; ++i)
    if (source[i] != 0) destination[i] = uint8_t(source[i] + value);  // mod 256
}

// 256y + 64y = 320y, kept in 16 bits. Row 199 gives 63680, but row 205 would wrap to 64, so
// callers reject rows off the screen before using it.
inline uint16_t RowOffset(int y) { return static_cast<uint16_t>((y << 8) + (y << 6)); }

// Puts the ends in order and cuts them to the screen, both inclusive and changed in place. On
// true, 0 <= x1 <= x2 <= kScreenWidth - 1 holds, so the caller's length is at least 1; on false
// there is nothing to draw.
inline bool ClipSpan(int& x1, int& x2, int y, int top, int bottom) {
  if (x1 > x2) std::swap(x1, x2);
  if (y < top || y > bottom) return false;
  // Has to come before the clamps: a span at -9..-3 would otherwise become 0..-3 and give a
  // negative length.
  if (x2 < 0 || x1 > kScreenWidth - 1) return false;
  if (x1 < 0) x1 = 0;
  if (x2 > kScreenWidth - 1) x2 = kScreenWidth - 1;
  return true;
}

void DrawSpan(int16_t x1, int16_t x2, int16_t y, uint8_t colour, VirtualScreen buffer) {
  int left = x1, right = x2;
  if (!ClipSpan(left, right, y, 0, kScreenHeight - 1)) return;
  // The right end is drawn too, hence the + 1: a span from 5 to 5 sets one byte.
  std::memset(buffer + RowOffset(y) + left, colour, static_cast<size_t>(right - left + 1));
}

void AddSpanBand(int16_t x1, int16_t x2, int16_t y, uint8_t value, VirtualScreen buffer) {
  int left = x1, right = x2;
  // Rows 30 to 170 inclusive, one row more than the blur and the rotozoomers below, which end at
  // row 169.
  if (!ClipSpan(left, right, y, 30, 170)) return;
  uint8_t* pixel = buffer + RowOffset(y) + left;
  const int count = right - left + 1;
  for (int i = 0; i < count; ++i) {
    const uint8_t p = pixel[i];
    // A pixel holding exactly 1 gets 128 on top of the value, without a branch: with value 5, 1
    // becomes 134 while 2 becomes 7. The sum wraps at 256.
    pixel[i] = static_cast<uint8_t>(p + ((p == 1) << 7) + value);
  }
}

void FillSpanBandIfZero(int16_t x1, int16_t x2, int16_t y, uint8_t colour, VirtualScreen buffer) {
  int left = x1, right = x2;
  if (!ClipSpan(left, right, y, 30, 170)) return;
  uint8_t* pixel = buffer + RowOffset(y) + left;
  const int count = right - left + 1;
  // Nonzero pixels are written back unchanged, so the first span to fill a hole with a nonzero
  // colour keeps it.
  for (int i = 0; i < count; ++i) pixel[i] = pixel[i] == 0 ? colour : pixel[i];
}

// Texture step per pixel in 8.8 fixed point. The quotient is taken in 1/128 texel and then
// doubled, so the lowest bit is always 0: from 0 to 1 over 3 pixels gives 42 * 2 = 84, where 256 /
// 3 would give 85. A falling coordinate gives a step that subtracts when added mod 65536.
inline uint16_t SpanStep(uint8_t from, uint8_t to, int16_t n) {
  // A one-pixel span has n = 0 and needs no step; without this test it would divide by zero.
  if (n == 0) return 0;
  const int16_t quotient = static_cast<int16_t>(((to - from) * 128) / n);
  return static_cast<uint16_t>(2 * quotient);
}

void TexSpanShaded(int16_t xl, int16_t xr, int16_t y, uint8_t ul, uint8_t vl, uint8_t ur,
                   uint8_t vr, const uint8_t* texture, VirtualScreen destination, uint8_t shade) {
  // The ends are not swapped as in ClipSpan: with xl > xr the loop below draws nothing.
  if (xr < 0 || xl > kScreenWidth - 1) return;
  const int16_t n = static_cast<int16_t>(xr - xl);
  // The steps come from the unclipped width, so cutting the span at a screen edge does not shift
  // the texture on the pixels that remain.
  const uint16_t su = SpanStep(ul, ur, n), sv = SpanStep(vl, vr, n);
  // As unsigned, a negative y becomes huge, so one comparison rejects rows above and below the
  // screen.
  if (static_cast<unsigned>(y) > kScreenHeight - 1) return;
  // The texel sits in the high byte and its fraction in the low one; wrapping at 65536 repeats the
  // texture every 256 texels.
  uint16_t u = static_cast<uint16_t>(ul << 8);
  uint16_t v = static_cast<uint16_t>(vl << 8);
  int left = xl, right = xr;
  if (left < 0) {
    // Moves the texture start past the hidden pixels: with xl = -10 and su = 160, u advances by
    // 1600, which is 6.25 texels.
    const uint32_t skipped = static_cast<uint32_t>(-left);
    u = static_cast<uint16_t>(u + skipped * su);
    v = static_cast<uint16_t>(v + skipped * sv);
    left = 0;
  }
  if (right > kScreenWidth - 1) right = kScreenWidth - 1;
  uint8_t* out = destination + RowOffset(y);
  for (int x = left; x <= right; ++x) {
    // The high byte of v picks a row of 256 bytes and that of u the column: u = 0x1280 and v =
    // 0x3440 read texture[0x3412].
    out[x] = static_cast<uint8_t>(texture[(v & 0xFF00) | (u >> 8)] + shade);
    u = static_cast<uint16_t>(u + su);
    v = static_cast<uint16_t>(v + sv);
  }
}

// memcpy permits the unaligned addresses the blur reads, such as buffer + p + 1.
inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Divides four byte lanes by 4 at once, then takes 1 from each lane that is not 0. The first mask
// drops bits shifted in from the lane above. quarter + 63 reaches 64 only when quarter is at least
// 1 and never exceeds 126, so no lane carries into the next. Lane sums of 10 and 3 give 1 and 0.
inline uint32_t DecayPacked(uint32_t sum) {
  uint32_t quarter = (sum >> 2) & 0x3F3F3F3Fu;
  uint32_t nonzero = ((quarter + 0x3F3F3F3Fu) >> 6) & 0x01010101u;
  return quarter - nonzero;
}

// Each pixel becomes a quarter of the sum of its four neighbours, less 1 unless that is 0. Rows 30
// to 169 are written; rows 29 and 170 are only read. Pixels must be 0..63: four of them sum to at
// most 252, while larger ones could carry into the next lane. The lanes also rely on little-endian
// order.
void BlurDecayBandInPlace(uint8_t* buffer) {
  uint32_t previousTop = buffer[30 * 320 - 1];
  for (int p = 30 * 320; p < 170 * 320; p += 4) {
    // The row above has already been blurred (except row 29), the row below has not. The shift by
    // 8 supplies the old left neighbours of the last three pixels and leaves the first lane empty.
    uint32_t sum = Load32(buffer + p - 320) + Load32(buffer + p + 320) + (Load32(buffer + p) << 8) +
                   Load32(buffer + p + 1);
    // Fills the empty lane with the first pixel's left neighbour, already blurred after the first
    // group. At column 0 that is the last pixel of the row above.
    sum += previousTop;
    const uint32_t out = DecayPacked(sum);
    std::memcpy(buffer + p, &out, 4);
    // The top lane's result worked out again as DecayPacked does it, so the next group need not
    // read back the byte just stored. A lane sum of 40 gives 10, then 9.
    const uint32_t top = sum >> 26;
    previousTop = top - (top != 0);
  }
}

// The library's conversions past 2^61, as they were: the integer indefinite where the integral
// value does not fit.
inline int64_t IntegralToInt64(long double value) {
  // Written as a negated < so that NaN, which fails every comparison, is caught too. -2^63 also
  // lands here, and INT64_MIN is its exact value.
  if (!(std::fabs(value) < 9.2233720368547758e18L)) return INT64_MIN;
  return static_cast<int64_t>(value);
}

// The significand reading: value + 1.5 * 2^63 stored as 80 bits, its low 8 bytes read back.
inline int64_t NearestSmall(long double value) {
  // The bias is 0xC000000000000000. It puts the sum between 2^63 and 2^64, where an 80-bit real
  // has steps of exactly 1, so the addition itself rounds to the nearest integer and the
  // significand is that integer: 2.7 gives 0xC000000000000003, hence 3. This needs the x87 format
  // of long double.
  const long double biased = value + 13835058055282163712.0L;
  uint64_t significand;
  std::memcpy(&significand, &biased, sizeof significand);
  return static_cast<int64_t>(significand - 0xC000000000000000ull);
}

inline int64_t Trunc64(long double value) {
  // Beyond 2^61, and for NaN, the biased addition is not used; the slower path handles those.
  if (!(std::fabs(value) < 2305843009213693952.0L)) return IntegralToInt64(std::trunc(value));
  int64_t nearest = NearestSmall(value);
  // Exact, since the 64-bit significand holds every int64_t; the comparisons below depend on that.
  const auto back = static_cast<long double>(nearest);
  if (value >= 0 && back > value) --nearest;
  if (value < 0 && back < value) ++nearest;
  return nearest;
}

// std::rint follows the current rounding mode, by default half to even: 2.5 gives 2 and 3.5 gives
// 4.
inline int64_t Round64(long double value) { return IntegralToInt64(std::rint(value)); }

// Keeps the low 16 bits, so values outside the coordinate range wrap: 70000 becomes 4464.
inline int16_t TruncToCoord(long double value) { return static_cast<int16_t>(Trunc64(value)); }
inline int16_t RoundToCoord(long double value) { return static_cast<int16_t>(Round64(value)); }

// The blob cloud's circle: every row's root argument in reals, the earlier conversions and spans.
void FillCircle(int16_t cx, int16_t cy, int16_t r, uint8_t colour, const uint16_t* roots,
                VirtualScreen target) {
  // The height is 0.8 of the width: r = 15 gives ry = 12 and n = 11 rows on each side of the
  // centre.
  const int16_t rx = r, ry = RoundToCoord(r * 0.8L);
  const int16_t n = static_cast<int16_t>(ry - 1);
  // The centre row is drawn on its own because spans add: as part of the mirrored pairs below it
  // would be added twice.
  AddSpanBand(static_cast<int16_t>(cx - rx + 1), static_cast<int16_t>(cx + rx - 1), cy, colour, target);
  // Leaves only the centre row for the smallest circles, and keeps the division by n below from
  // meeting 0.
  if (n < 1) return;
  const float q = static_cast<float>(int32_t{n} * n);
  for (int32_t i = 1; i <= n; ++i) {
    const long double offset = i - 0.5L;
    // Samples the circle at the middle of each row. For r = 15, n = 11, i = 1: 121 - 0.25
    // truncates to 120, the root is 10, and h = 15 / 11 * 10 truncates to 13.
    const int32_t d = static_cast<int32_t>(Trunc64(q - offset * offset));
    // Arguments past the table get the same truncated root by calculation.
    const long double root = d >= 0 && d < kRootTableEntries ? roots[d] : std::trunc(std::sqrt((long double)d));
    const int16_t h = TruncToCoord((long double)(rx) / n * root);
    AddSpanBand(static_cast<int16_t>(cx - h), static_cast<int16_t>(cx + h), static_cast<int16_t>(cy + i), colour, target);
    AddSpanBand(static_cast<int16_t>(cx - h), static_cast<int16_t>(cx + h), static_cast<int16_t>(cy - i), colour, target);
  }
}

// Bresenham with a visibility test at every point.
void AddLine(int16_t x1in, int16_t y1in, int16_t x2in, int16_t y2in, uint8_t value, VirtualScreen buffer) {
  int x1 = x1in, y1 = y1in, x2 = x2in, y2 = y2in;
  // Ordering by y means only x needs a direction, held in step.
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
  // Testing each point, not clipping the ends, keeps the slope of a line that leaves the screen.
  // The unsigned casts reject negative coordinates as well.
  auto visit = [&] {
    if (static_cast<unsigned>(x) < kScreenWidth && static_cast<unsigned>(y) < kScreenHeight)
      buffer[RowOffset(y) + x] = static_cast<uint8_t>(buffer[RowOffset(y) + x] + value);
  };
  // The start point is drawn here and the loops add one point per step, so a line has max(dx, dy)
  // + 1 points before the visibility test.
  visit();
  if (dx > dy) {
    // For dx = 4, dy = 2 the error starts at 0 and the points are (0,0), (1,1), (2,1), (3,2),
    // (4,2).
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
    // Also takes the diagonal dx == dy, where the error stays at dy and x moves on every row. With
    // dx = 0 it stays negative and x never moves.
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

// The rotozoomers a pixel pair at a time, one 32-bit add per pixel.
inline uint8_t Texel(const uint8_t* texture, uint32_t accumulator) {
  // The upper 16 bits hold the texture row and the lower 16 the column, both 8.8; their whole
  // parts join into a 16-bit index.
  return texture[((accumulator >> 16) & 0xFF00u) | ((accumulator >> 8) & 0xFFu)];
}

template <bool kAdd>
void WalkBand(int16_t a, int16_t b, const uint8_t* texture, VirtualScreen destination) {
  // Starts the row coordinate 160 steps back and the column coordinate 85 steps back, both mod
  // 65536: a = 300 gives -48000, stored as 17536.
  auto rowStart = static_cast<uint16_t>(a * -160);
  auto columnStart = static_cast<uint16_t>(b * -85);
  // b goes through uint16_t first so that a negative value does not spread into the upper half. A
  // carry out of the column half still adds 1/256 texel to the row: with a = 300, b = -170 the
  // first step takes the row from 17536 to 17837, not 17836.
  const uint32_t step = (static_cast<uint32_t>(static_cast<uint16_t>(a)) << 16) | static_cast<uint16_t>(b);
  for (int y = 30; y < 170; ++y) {
    uint32_t accumulator = (static_cast<uint32_t>(rowStart) << 16) | columnStart;
    uint8_t* row = destination + y * kScreenWidth;
    for (int x = 0; x < kScreenWidth; x += 2) {
      // The step comes before the read, so the first pixel lies one step past the row start.
      accumulator += step;
      const uint8_t left = Texel(texture, accumulator);
      accumulator += step;
      const uint8_t right = Texel(texture, accumulator);
      if (kAdd) {
        uint16_t value;
        std::memcpy(&value, row + x, 2);
        // Adds both pixels as one 16-bit number, so on a little-endian machine an overflow of the
        // left pixel carries into the right: 200 + 100 leaves 44 and adds 1 to its neighbour.
        value = static_cast<uint16_t>(value + (left | (right << 8)));
        std::memcpy(row + x, &value, 2);
      } else {
        row[x] = left;
        row[x + 1] = right;
      }
    }
    // Moving down a line steps by (b, -a), at right angles to the (a, b) step along the row.
    rowStart = static_cast<uint16_t>(rowStart + b);
    columnStart = static_cast<uint16_t>(columnStart - a);
  }
}

void RotoZoom(int16_t a, int16_t b, const uint8_t* texture, VirtualScreen destination) {
  WalkBand<false>(a, b, texture, destination);
}
void RotoZoomAdd(int16_t a, int16_t b, const uint8_t* texture, VirtualScreen destination) {
  WalkBand<true>(a, b, texture, destination);
}

}  // namespace earlier

namespace {

// Source and destination 65536 bytes apart, as the scene heap lays frames out.
struct Frames {
  // One allocation for source, destination and texture, which fixes the distance between them.
  std::vector<uint8_t> storage = std::vector<uint8_t>(3 * kBufferStorage);
  Frames() {
    SeededRandom rng{29};
    // Values up to 63 keep the blur's four-pixel sums within a byte, and the zeros give the
    // overlay holes to skip.
    for (auto& b : storage) b = rng.Next() % 3 == 0 ? 0 : uint8_t(rng.Next() >> 26);  // 0..63, holes
  }
  uint8_t* source() { return storage.data(); }
  uint8_t* destination() { return storage.data() + kBufferStorage; }
  uint8_t* texture() { return storage.data() + 2 * kBufferStorage; }
};

// Built on first use and shared by the benchmarks, so each starts from the bytes the previous one
// left.
Frames& Shared() {
  static Frames frames;
  return frames;
}

// items is the count for one iteration. The flags multiply it by the iterations, divide by time
// and invert, giving seconds per item: 64000 pixels in 16 us show as 250p.
void PerItem(benchmark::State& state, const char* name, double items) {
  state.counters[name] = benchmark::Counter(
      items, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CopyScreenFloor(benchmark::State& state) {
  Frames& f = Shared();
  for (auto _ : state) {
    CopyScreen(f.source(), f.destination());
    // Makes the compiler treat the written memory as read, so the work cannot be dropped as
    // unused.
    benchmark::ClobberMemory();
  }
  PerItem(state, "per_pixel", kScreenBytes);
}
BENCHMARK(BM_CopyScreenFloor);

// The routine is a template argument, so both forms run through the same loop with a direct call.
template <void (*Overlay)(int16_t, const uint8_t*, VirtualScreen)>
void BM_OverlayScreen(benchmark::State& state) {
  Frames& f = Shared();
  for (auto _ : state) {
    Overlay(-46, f.source(), f.destination());
    benchmark::ClobberMemory();
  }
  PerItem(state, "per_pixel", kScreenBytes);
}
BENCHMARK(BM_OverlayScreen<earlier::OverlayScreen>)->Name("BM_OverlayScreen/earlier");
BENCHMARK(BM_OverlayScreen<OverlayScreen>)->Name("BM_OverlayScreen/now");

// Runs of 1..64 pixels over the band rows, the lengths the circles and triangles draw.
template <void (*Span)(int16_t, int16_t, int16_t, uint8_t, VirtualScreen)>
void BM_ShortSpans(benchmark::State& state) {
  Frames& f = Shared();
  double pixels = 0;
  // Counted outside the timed loop with the same length formula; the two must change together. For
  // y = 30, k = 0, 210 % 64 = 18 gives 19 pixels.
  for (int y = 30; y <= 170; ++y)
    for (int k = 0; k < 8; ++k) pixels += (y * 7 + k * 13) % 64 + 1;
  for (auto _ : state) {
    for (int16_t y = 30; y <= 170; ++y)
      for (int k = 0; k < 8; ++k) {
        const auto x = static_cast<int16_t>(k * 38 + y % 7);
        Span(x, static_cast<int16_t>(x + (y * 7 + k * 13) % 64), y, 5, f.destination());
      }
    benchmark::ClobberMemory();
  }
  PerItem(state, "per_pixel", pixels);
}
BENCHMARK(BM_ShortSpans<earlier::DrawSpan>)->Name("BM_DrawSpan/earlier");
BENCHMARK(BM_ShortSpans<DrawSpan>)->Name("BM_DrawSpan/now");
BENCHMARK(BM_ShortSpans<earlier::AddSpanBand>)->Name("BM_AddSpanBand/earlier");
BENCHMARK(BM_ShortSpans<AddSpanBand>)->Name("BM_AddSpanBand/now");
BENCHMARK(BM_ShortSpans<earlier::FillSpanBandIfZero>)->Name("BM_FillSpanBandIfZero/earlier");
BENCHMARK(BM_ShortSpans<FillSpanBandIfZero>)->Name("BM_FillSpanBandIfZero/now");

// Full-width shaded textured runs over every row, the texture walked diagonally.
template <void (*Span)(int16_t, int16_t, int16_t, uint8_t, uint8_t, uint8_t, uint8_t, const uint8_t*,
                       VirtualScreen, uint8_t)>
void BM_TexSpanShaded(benchmark::State& state) {
  Frames& f = Shared();
  for (auto _ : state) {
    for (int16_t y = 0; y < kScreenHeight; ++y) {
      // The end coordinates wrap at 256, so some rows walk the texture backwards: at y = 100, u
      // runs from 100 to 44.
      const uint8_t ul = uint8_t(y), vl = uint8_t(3 * y);
      Span(0, 319, y, ul, vl, uint8_t(ul + 200), uint8_t(vl + 90), f.texture(), f.destination(), 40);
    }
    benchmark::ClobberMemory();
  }
  PerItem(state, "per_pixel", kScreenBytes);
}
BENCHMARK(BM_TexSpanShaded<earlier::TexSpanShaded>)->Name("BM_TexSpanShaded/earlier");
BENCHMARK(BM_TexSpanShaded<TexSpanShaded>)->Name("BM_TexSpanShaded/now");

// Shaded runs of 1..64 pixels, the widths of the barrels' faces.
template <void (*Span)(int16_t, int16_t, int16_t, uint8_t, uint8_t, uint8_t, uint8_t, const uint8_t*,
                       VirtualScreen, uint8_t)>
void BM_ShortTexSpansShaded(benchmark::State& state) {
  Frames& f = Shared();
  double pixels = 0;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int k = 0; k < 8; ++k) pixels += (y * 7 + k * 13) % 64 + 1;
  for (auto _ : state) {
    for (int16_t y = 0; y < kScreenHeight; ++y)
      for (int k = 0; k < 8; ++k) {
        const auto x = static_cast<int16_t>(k * 38 + y % 7);
        const uint8_t ul = uint8_t(y + k), vl = uint8_t(3 * y);
        // Where the length formula gives 0, as at y = 0, k = 0, both ends meet and SpanStep takes
        // its n == 0 path.
        Span(x, static_cast<int16_t>(x + (y * 7 + k * 13) % 64), y, ul, vl, uint8_t(ul + 60),
             uint8_t(vl + 30), f.texture(), f.destination(), 40);
      }
    benchmark::ClobberMemory();
  }
  PerItem(state, "per_pixel", pixels);
}
BENCHMARK(BM_ShortTexSpansShaded<earlier::TexSpanShaded>)->Name("BM_ShortTexSpansShaded/earlier");
BENCHMARK(BM_ShortTexSpansShaded<TexSpanShaded>)->Name("BM_ShortTexSpansShaded/now");

// A rotated walk over the band at about 1.35 texels per pixel.
template <void (*Walk)(int16_t, int16_t, const uint8_t*, VirtualScreen)>
void BM_RotoZoomWalk(benchmark::State& state) {
  Frames& f = Shared();
  for (auto _ : state) {
    // In 8.8 steps, sqrt(300^2 + 170^2) is about 345, or 1.35 texels.
    Walk(300, -170, f.texture(), f.destination());
    benchmark::ClobberMemory();
  }
  PerItem(state, "per_pixel", 140 * kScreenWidth);
}
BENCHMARK(BM_RotoZoomWalk<earlier::RotoZoom>)->Name("BM_RotoZoom/earlier");
BENCHMARK(BM_RotoZoomWalk<RotoZoom>)->Name("BM_RotoZoom/now");
BENCHMARK(BM_RotoZoomWalk<earlier::RotoZoomAdd>)->Name("BM_RotoZoomAdd/earlier");
BENCHMARK(BM_RotoZoomWalk<RotoZoomAdd>)->Name("BM_RotoZoomAdd/now");

template <void (*Blur)(uint8_t*)>
void BM_BlurDecayBandInPlace(benchmark::State& state) {
  Frames& f = Shared();
  for (auto _ : state) {
    // Runs on the source frame, which no other benchmark here writes, so its pixels stay in 0..63.
    Blur(f.source());
    benchmark::ClobberMemory();
  }
  PerItem(state, "per_pixel", 140 * 320);
}
// Fits the two-buffer routine to the one-pointer signature; passing the same buffer twice makes it
// work in place.
void BlurDecayBandInPlaceNow(uint8_t* buffer) { BlurDecayBand(buffer, buffer); }
BENCHMARK(BM_BlurDecayBandInPlace<earlier::BlurDecayBandInPlace>)->Name("BM_BlurDecayBandInPlace/earlier");
BENCHMARK(BM_BlurDecayBandInPlace<BlurDecayBandInPlaceNow>)->Name("BM_BlurDecayBandInPlace/now");

// 300 lines of up to 40 pixels on the screen, as the wireframes and outlines draw them.
template <void (*Line)(int16_t, int16_t, int16_t, int16_t, uint8_t, VirtualScreen)>
void BM_AddLine(benchmark::State& state) {
  Frames& f = Shared();
  // The fixed seed gives both forms the same lines.
  SeededRandom rng{17};
  std::vector<std::array<int16_t, 4>> lines(300);
  double pixels = 0;
  for (auto& l : lines) {
    // Starting at least 40 pixels from each edge keeps ends up to 40 away on the screen.
    l[0] = int16_t(rng.Range(40, 279));
    l[1] = int16_t(rng.Range(40, 159));
    l[2] = int16_t(l[0] + rng.Range(-40, 40));
    l[3] = int16_t(l[1] + rng.Range(-40, 40));
    // The longer axis plus 1 is the number of points drawn: offsets 30 and -12 give 31.
    pixels += std::max(std::abs(l[2] - l[0]), std::abs(l[3] - l[1])) + 1;
  }
  for (auto _ : state) {
    for (const auto& l : lines) Line(l[0], l[1], l[2], l[3], 10, f.destination());
    benchmark::ClobberMemory();
  }
  PerItem(state, "per_pixel", pixels);
}
BENCHMARK(BM_AddLine<earlier::AddLine>)->Name("BM_AddLine/earlier");
BENCHMARK(BM_AddLine<AddLine>)->Name("BM_AddLine/now");

// Reals as the 3D routines produce them: coordinates within a few hundred, with fractions.
template <typename Real>
std::vector<Real> Reals() {
  SeededRandom rng{7};
  std::vector<Real> reals(4096);
  // Centres a 32-bit number on 0 and scales it to about -276..276.
  for (auto& r : reals) r = (Real(rng.Next()) - Real(2147483648u)) / Real(7777777);
  return reals;
}

template <typename Real, int64_t (*Convert)(Real)>
void BM_Convert(benchmark::State& state) {
  const std::vector<Real> reals = Reals<Real>();
  for (auto _ : state) {
    int64_t sum = 0;
    for (Real r : reals) sum += Convert(r);
    // Using the sum keeps the conversions from being optimised away.
    benchmark::DoNotOptimize(sum);
  }
  PerItem(state, "per_item", double(reals.size()));
}
BENCHMARK(BM_Convert<long double, earlier::Trunc64>)->Name("BM_Trunc64/earlier");
BENCHMARK(BM_Convert<Extended, Trunc64>)->Name("BM_Trunc64/now");
BENCHMARK(BM_Convert<long double, earlier::Round64>)->Name("BM_Round64/earlier");
BENCHMARK(BM_Convert<Extended, Round64>)->Name("BM_Round64/now");

// A frame of the blob cloud: 500 additive circles of radius 15..32 over the band.
uint16_t* BlobRoots = nullptr;
// Ignores the table parameter, there only to match the signature; the roots come through
// BlobRoots, which must be set before the call.
void NowCircle(int16_t cx, int16_t cy, int16_t r, uint8_t c, const uint16_t*, VirtualScreen t) {
  FillCircleWith<AddSpanBand, TableRoot<BlobRoots>>(cx, cy, r, c, t);
}

template <void (*Circle)(int16_t, int16_t, int16_t, uint8_t, const uint16_t*, VirtualScreen)>
void BM_BlobCircles(benchmark::State& state) {
  // Static, so the table is built once per instantiation and BlobRoots stays valid after the
  // function returns.
  static std::vector<uint16_t> roots = [] {
    std::vector<uint16_t> table(kRootTableEntries);
    for (int k = 0; k < kRootTableEntries; ++k) table[k] = static_cast<uint16_t>(std::sqrt(double(k)));
    return table;
  }();
  BlobRoots = roots.data();
  Frames& f = Shared();
  SeededRandom rng{3};
  std::vector<std::array<int16_t, 3>> blobs(500);
  // Centres may lie off the screen or outside the band, so clipping is part of the measured work.
  // Braces fix the order of the random draws.
  for (auto& b : blobs) b = {int16_t(rng.Range(-10, 330)), int16_t(rng.Range(-10, 210)), int16_t(rng.Range(15, 32))};
  for (auto _ : state) {
    for (const auto& b : blobs) Circle(b[0], b[1], b[2], 12, roots.data(), f.destination());
    benchmark::ClobberMemory();
  }
  PerItem(state, "per_circle", double(blobs.size()));
}
BENCHMARK(BM_BlobCircles<earlier::FillCircle>)->Name("BM_BlobCircles/earlier");
BENCHMARK(BM_BlobCircles<NowCircle>)->Name("BM_BlobCircles/now");

}  // namespace

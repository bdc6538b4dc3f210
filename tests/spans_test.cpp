// Spans, vertical runs, boxes and lines: exact pixel sets on a buffer of distinct values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "gfx/spans.h"
#include "tests/support/seeded_random.h"

namespace {

using Point = std::pair<int, int>;  // (x, y)

// SetUp fills the buffer with values from 2 to 199, so writing 250 changes the pixel wherever it
// lands and Changed can see it.
constexpr uint8_t kInk = 250;  // never part of the background below

// 65536 bytes of storage; the visible 64000 hold values 2..199, none equal to kInk, 0, 1 or 254.
struct SpanScreen : ::testing::Test {
  std::vector<uint8_t> storage = std::vector<uint8_t>(kBufferStorage);
  // The copy Changed compares with. A test that plants its own pixels must copy storage here
  // again, or Changed reports those pixels as drawn.
  std::vector<uint8_t> before;
  // gtest runs this before each test, and tests also call it between cases to wipe what the last
  // case drew.
  void SetUp() override {
    // 37 and 198 share no factor, so 198 bytes in a row all differ, and a pixel copied from a
    // neighbour or shifted by a column shows up.
    for (int i = 0; i < kBufferStorage; ++i) storage[i] = static_cast<uint8_t>((i * 37) % 198 + 2);
    before = storage;
  }
  VirtualScreen buffer() { return storage.data(); }
  // Every changed offset as a point, in offset order; fails on a change past the screen.
  std::vector<Point> Changed() {
    std::vector<Point> points;
    for (int i = 0; i < kBufferStorage; ++i) {
      // A write that stores the value already there goes unseen, so the ink must differ from the
      // pixel under it.
      if (storage[i] == before[i]) continue;
      // The scan covers the bytes after the screen too: a stray write at offset 64000 fails here
      // and is also listed as (0, 200).
      EXPECT_LT(i, kScreenBytes) << "write past the visible screen";
      points.emplace_back(i % kScreenWidth, i / kScreenWidth);
    }
    return points;
  }
  uint8_t& At(int x, int y) { return storage[y * kScreenWidth + x]; }
};

// Both ends are included, and x1 > x2 gives an empty list, which is how the case tables say that
// nothing is drawn.
std::vector<Point> RowRun(int x1, int x2, int y) {
  std::vector<Point> points;
  for (int x = x1; x <= x2; ++x) points.emplace_back(x, y);
  return points;
}

// DrawSpan: ordering, clamping, rejection and exact pixel counts.
TEST_F(SpanScreen, DrawSpanCoversExactlyTheClippedRun) {
  // The cases cover swapped ends, single pixels, the screen's edges and the 16-bit extremes. A run
  // wholly to one side, such as -10..-1, must vanish: clamping both of its ends would leave a
  // pixel at column 0.
  struct Case {
    int x1, x2, y;
    int first, last;  // expected columns; first > last means nothing
  } cases[] = {
      {5, 2, 7, 2, 5},       {-10, 400, 7, 0, 319}, {-10, -1, 7, 1, 0}, {320, 330, 7, 1, 0},
      {0, 319, -1, 1, 0},    {0, 319, 200, 1, 0},   {3, 4, 7, 3, 4},    {3, 3, 7, 3, 3},
      {4, 4, 7, 4, 4},       {4, 7, 7, 4, 7},       {0, 0, 199, 0, 0},  {319, 319, 0, 319, 319},
      {-32768, 32767, 0, 0, 319},
  };
  for (const Case& c : cases) {
    SetUp();
    DrawSpan(c.x1, c.x2, c.y, kInk, buffer());
    SCOPED_TRACE(testing::Message() << c.x1 << ".." << c.x2 << " row " << c.y);
    EXPECT_EQ(Changed(), RowRun(c.first, c.last, c.y));
    for (int x = c.first; x <= c.last; ++x) EXPECT_EQ(At(x, c.y), kInk);
  }
}

// The three band spans draw on rows 30..170 and on no other row.
TEST_F(SpanScreen, BandSpansDrawOnRows30To170Only) {
  struct Case {
    void (*span)(int16_t, int16_t, int16_t, uint8_t, VirtualScreen);
    int parity;  // columns expected to change: 0 even, 1 odd, 2 all
  } cases[] = {{AddSpanBand, 2}, {FillSpanBandIfZero, 1}, {FillSpanBandIf254, 0}};
  for (const Case& c : cases) {
    for (int y : {29, 30, 170, 171}) {
      SetUp();
      // Even columns hold 254 and odd ones 0, so each fill finds its trigger in half of the row.
      // The add changes both kinds: 254 + 250 wraps to 248, and 0 becomes 250.
      for (int x = 0; x < kScreenWidth; ++x) At(x, y) = (x & 1) ? 0 : 254;
      // Taken after the pattern is laid, so that only the span's own writes count as changes.
      before = storage;
      c.span(-5, 400, static_cast<int16_t>(y), kInk, buffer());
      std::vector<Point> expected;
      for (int x = 0; x < kScreenWidth && y >= 30 && y <= 170; ++x)
        if (c.parity == 2 || (x & 1) == c.parity) expected.emplace_back(x, y);
      EXPECT_EQ(Changed(), expected) << "row " << y;
    }
  }
}

// AddSpanBand adds modulo 256, counting a pixel of exactly 1 as 129; every byte value checked.
TEST_F(SpanScreen, AddSpanBandCountsOneAs129) {
  for (int p = 0; p < 256; ++p) At(p, 100) = static_cast<uint8_t>(p);
  AddSpanBand(0, 255, 100, 10, buffer());
  // 129 + 10; a plain add would give 11.
  EXPECT_EQ(At(1, 100), 139);
  EXPECT_EQ(At(0, 100), 10);
  EXPECT_EQ(At(2, 100), 12);
  // 250 + 10 = 260, which wraps to 4.
  EXPECT_EQ(At(250, 100), 4);
  for (int p = 0; p < 256; ++p) EXPECT_EQ(At(p, 100), uint8_t((p == 1 ? 129 : p) + 10)) << p;
}

// The conditional fills change only pixels holding their trigger value.
TEST_F(SpanScreen, ConditionalFillsTouchOnlyTheirTrigger) {
  struct Case {
    void (*span)(int16_t, int16_t, int16_t, uint8_t, VirtualScreen);
    int trigger;
  } cases[] = {{FillSpanBandIfZero, 0}, {FillSpanBandIf254, 254}};
  for (const Case& c : cases) {
    SetUp();
    for (int p = 0; p < 256; ++p) At(p, 50) = static_cast<uint8_t>(p);
    c.span(0, 319, 50, 7, buffer());
    for (int p = 0; p < 256; ++p) EXPECT_EQ(At(p, 50), p == c.trigger ? 7 : p) << p;
  }
}

// All four spans against a per-pixel reference on random buffers and random runs.
TEST_F(SpanScreen, SpansMatchPerPixelReference) {
  SeededRandom rng{12345};
  for (int trial = 0; trial < 2000; ++trial) {
    // Evenly spread bytes would be 0 or 254 only about twice in 256, so some draws are forced to
    // one of these two to give the conditional fills work to do.
    for (auto& b : storage) b = static_cast<uint8_t>(rng.Next() % 4 == 0 ? (rng.Next() & 1) * 254
                                                                          : rng.Next());
    // Copied before the routine runs and compared whole, so a write outside the run or past the
    // screen fails as well.
    std::vector<uint8_t> expected = storage;
    const int kind = trial % 4;
    int x1 = rng.Range(-400, 700), x2 = rng.Range(-400, 700);
    const int y = rng.Range(-5, 205);
    const uint8_t value = static_cast<uint8_t>(rng.Next());
    const int top = kind == 0 ? 0 : 30, bottom = kind == 0 ? 199 : 170;
    if (y >= top && y <= bottom) {
      // Clipping without a special case: ends -50 and -10 make the loop run from 0 to -10, which
      // is no pixel.
      for (int x = std::max(std::min(x1, x2), 0); x <= std::min(std::max(x1, x2), 319); ++x) {
        uint8_t& p = expected[y * 320 + x];
        if (kind == 0) p = value;
        if (kind == 1) p = static_cast<uint8_t>((p == 1 ? 129 : p) + value);
        if (kind == 2 && p == 0) p = value;
        if (kind == 3 && p == 254) p = value;
      }
    }
    const auto a = static_cast<int16_t>(x1), b = static_cast<int16_t>(x2),
               row = static_cast<int16_t>(y);
    if (kind == 0) DrawSpan(a, b, row, value, buffer());
    if (kind == 1) AddSpanBand(a, b, row, value, buffer());
    if (kind == 2) FillSpanBandIfZero(a, b, row, value, buffer());
    if (kind == 3) FillSpanBandIf254(a, b, row, value, buffer());
    ASSERT_EQ(storage, expected) << "kind " << kind << " " << x1 << ".." << x2 << " row " << y;
  }
}

TEST_F(SpanScreen, DrawVLineRules) {
  // Ends may come in either order. Rows 250..400 must draw nothing, where clamping both ends would
  // leave a pixel on row 199.
  struct Case {
    int x, y1, y2;
    int column, top, bottom;  // top > bottom means nothing
  } cases[] = {
      {-1, 10, 190, 0, 1, 0},   {320, 10, 190, 0, 1, 0},  {-32768, 10, 20, 0, 1, 0},
      {5, 190, 10, 5, 10, 190}, {5, 10, 190, 5, 10, 190}, {319, 0, 199, 319, 0, 199},
      {7, 42, 42, 7, 42, 42},
      // Rows off the screen are outside the routine's contract: they are dropped.
      {8, -50, 300, 8, 0, 199}, {8, 250, 400, 0, 1, 0},   {8, -32768, 32767, 8, 0, 199},
  };
  for (const Case& c : cases) {
    SetUp();
    DrawVLine(c.x, c.y1, c.y2, kInk, buffer());
    std::vector<Point> expected;
    for (int y = c.top; y <= c.bottom; ++y) expected.emplace_back(c.column, y);
    EXPECT_EQ(Changed(), expected) << c.x << " " << c.y1 << ".." << c.y2;
  }
}

TEST_F(SpanScreen, FillBoxIsRowsOfClippedSpans) {
  // Top 5 lies below bottom 4, so the box is empty: rows are not swapped, while the columns 12 and
  // 10 of the next box are.
  FillBox(10, 5, 12, 4, kInk, buffer());
  EXPECT_TRUE(Changed().empty());
  FillBox(12, 9, 10, 9, kInk, buffer());
  EXPECT_EQ(Changed(), RowRun(10, 12, 9));
  SetUp();
  FillBox(315, 197, 330, 205, kInk, buffer());  // clipped right and below
  std::vector<Point> expected;
  for (int y = 197; y <= 199; ++y)
    for (int x = 315; x <= 319; ++x) expected.emplace_back(x, y);
  EXPECT_EQ(Changed(), expected);
}

// Changed reports row by row, left to right; sorting by (y, x) lets a case list its points in the
// order of the walk.
std::vector<Point> Sorted(std::vector<Point> points) {
  std::sort(points.begin(), points.end(), [](Point a, Point b) {
    return std::pair(a.second, a.first) < std::pair(b.second, b.first);
  });
  return points;
}

TEST_F(SpanScreen, DrawLinePointLists) {
  // The line from (4, 2) to (0, 0) expects the same points as its reverse. Taking the diagonal
  // step first from its own start would plot (3, 1) instead of (3, 2).
  struct Case {
    int x1, y1, x2, y2;
    std::vector<Point> points;
  } cases[] = {
      {0, 0, 0, 0, {{0, 0}}},
      {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},  // error starts at 0: diagonal first
      {0, 0, 2, 4, {{0, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}}},
      {0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
      {4, 2, 0, 0, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
      {3, 0, 0, 3, {{3, 0}, {2, 1}, {1, 2}, {0, 3}}},  // leftward diagonal
      {5, 5, 5, 8, {{5, 5}, {5, 6}, {5, 7}, {5, 8}}},
  };
  for (const Case& c : cases) {
    SetUp();
    DrawLine(c.x1, c.y1, c.x2, c.y2, kInk, buffer());
    EXPECT_EQ(Changed(), Sorted(c.points)) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
  }
}

TEST_F(SpanScreen, DrawLineClipsPointByPoint) {
  DrawLine(-50, 100, 50, 100, kInk, buffer());
  EXPECT_EQ(Changed(), RowRun(0, 50, 100));
  SetUp();
  // The next three lines share one buffer: the first two must leave no pixel, or the checks on the
  // diagonal fail.
  DrawLine(-100, -100, -10, -50, kInk, buffer());
  DrawLine(400, 10, 30000, 190, kInk, buffer());
  // Both differences are 65535, more than a signed 16-bit number holds. On screen x = y runs from
  // 0 to 199, hence 200 points.
  DrawLine(-32768, -32768, 32767, 32767, kInk, buffer());  // crosses the screen diagonally
  const auto points = Changed();
  for (const Point& p : points) EXPECT_EQ(p.first, p.second);
  EXPECT_EQ(points.size(), 200u);
}

// A line and its reverse plot the same pixels, max(|dx|, |dy|) + 1 of them on screen.
TEST_F(SpanScreen, LineAndItsReverseAgree) {
  SeededRandom rng{777};
  for (int trial = 0; trial < 500; ++trial) {
    // Both ends are on the screen, so nothing is clipped and the count below holds: (0, 0) to (4,
    // 2) gives 4 + 1 = 5 pixels.
    const int x1 = rng.Range(0, 319), y1 = rng.Range(0, 199);
    const int x2 = rng.Range(0, 319), y2 = rng.Range(0, 199);
    SetUp();
    DrawLine(x1, y1, x2, y2, kInk, buffer());
    const auto forward = Changed();
    // Without this reset the forward line's pixels would still be there and hide any that the
    // reverse misses.
    SetUp();
    DrawLine(x2, y2, x1, y1, kInk, buffer());
    ASSERT_EQ(Changed(), forward) << x1 << "," << y1 << " " << x2 << "," << y2;
    ASSERT_EQ(forward.size(), size_t(std::max(std::abs(x2 - x1), std::abs(y2 - y1)) + 1));
  }
}

TEST_F(SpanScreen, AddLineAddsAlongTheSameWalk) {
  // Makes the first pixel wrap: 250 + 10 gives 4. The copy in before still holds 2 there, so the
  // pixel counts as changed.
  At(0, 0) = 250;
  AddLine(0, 0, 4, 2, 10, buffer());
  EXPECT_EQ(At(0, 0), 4);
  const std::vector<Point> walk = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}};
  EXPECT_EQ(Changed(), walk);
  for (const Point& p : walk) {
    // Checked above; before lacks the planted 250, so the formula below would expect 12 here.
    if (p == Point{0, 0}) continue;
    EXPECT_EQ(At(p.first, p.second), uint8_t(before[p.second * 320 + p.first] + 10));
  }
}

}  // namespace

// The fast spans, lines, overlay, textured runs and rotozoomers against their plain forms in
// tests/reference/: a table of the cases at the edges (clipping, order, the band's rows, the
// 16-bit wraps) and seeded random inputs, whole buffers compared.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gfx/mappers.h"
#include "gfx/rasterizer.h"
#include "gfx/screen.h"
#include "gfx/spans.h"
#include "tests/reference/mappers_reference.h"
#include "tests/reference/screen_reference.h"
#include "tests/reference/spans_reference.h"
#include "tests/support/buffers.h"

namespace {

using Buffer = std::vector<uint8_t>;
using testing_support::FirstDifference;
using testing_support::RandomBytes;

using SpanRoutine = void (*)(int16_t, int16_t, int16_t, uint8_t, VirtualScreen);

struct SpanPair {
  const char* name;
  SpanRoutine fast, plain;
};
const SpanPair kSpans[] = {
    {"DrawSpan", DrawSpan, plain::DrawSpan},
    {"AddSpanBand", AddSpanBand, plain::AddSpanBand},
    {"FillSpanBandIfZero", FillSpanBandIfZero, plain::FillSpanBandIfZero},
};

struct Span {
  int16_t x1, x2, y;
};
// Both orders, either screen edge, beyond both, one pixel, the band's first and last rows and the
// rows just outside it, and rows off the screen.
const Span kSpanCases[] = {
    {0, 319, 100},  {319, 0, 100},  {-5, 4, 50},    {315, 400, 50},   {-100, 500, 31},
    {7, 7, 30},     {0, 319, 29},   {0, 319, 170},  {0, 319, 171},    {-3, -1, 60},
    {320, 330, 60}, {10, 20, -1},   {10, 20, 200},  {-32768, 32767, 90}, {1, 2, 199},
};

TEST(PlainForms, SpansMatchOnTheEdgeCasesAndOnRandomRuns) {
  for (const SpanPair& pair : kSpans) {
    // Pixels of 0 and 1 matter to two of the rules: give the screen plenty of both.
    Buffer base = RandomBytes(kBufferStorage, 41);
    for (size_t i = 0; i < base.size(); i += 3) base[i] = static_cast<uint8_t>(i % 2);
    for (const Span& c : kSpanCases) {
      Buffer fast = base, plain = base;
      pair.fast(c.x1, c.x2, c.y, 200, fast.data());
      pair.plain(c.x1, c.x2, c.y, 200, plain.data());
      ASSERT_EQ(FirstDifference(fast, plain), -1)
          << pair.name << " " << c.x1 << ".." << c.x2 << " row " << c.y;
    }
    SeededRandom rng{7};
    Buffer fast = base, plain = base;
    for (int k = 0; k < 3000; ++k) {
      const auto x1 = static_cast<int16_t>(rng.Range(-80, 400));
      const auto x2 = static_cast<int16_t>(rng.Range(-80, 400));
      const auto y = static_cast<int16_t>(rng.Range(-5, 205));
      const auto value = static_cast<uint8_t>(rng.Next());
      pair.fast(x1, x2, y, value, fast.data());
      pair.plain(x1, x2, y, value, plain.data());
    }
    EXPECT_EQ(FirstDifference(fast, plain), -1) << pair.name << " on random runs";
  }
}

TEST(PlainForms, AddLineMatchesOnEveryOctantAndOffTheScreen) {
  struct Line {
    int16_t x1, y1, x2, y2;
  };
  const Line cases[] = {
      {10, 10, 200, 60},  {200, 60, 10, 10},  {10, 10, 60, 190}, {60, 190, 10, 10},
      {100, 100, 100, 100}, {0, 0, 319, 0},   {5, 0, 5, 199},    {-50, -20, 400, 250},
      {300, 10, -30, 180}, {-10, -10, -1, -5}, {319, 199, 320, 200},
  };
  const Buffer base = RandomBytes(kBufferStorage, 5);
  for (const Line& c : cases) {
    Buffer fast = base, plain = base;
    AddLine(c.x1, c.y1, c.x2, c.y2, 77, fast.data());
    plain::AddLine(c.x1, c.y1, c.x2, c.y2, 77, plain.data());
    ASSERT_EQ(FirstDifference(fast, plain), -1)
        << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
  }
  SeededRandom rng{19};
  Buffer fast = base, plain = base;
  for (int k = 0; k < 2000; ++k) {
    const auto x1 = static_cast<int16_t>(rng.Range(-60, 380));
    const auto y1 = static_cast<int16_t>(rng.Range(-60, 260));
    const auto x2 = static_cast<int16_t>(rng.Range(-60, 380));
    const auto y2 = static_cast<int16_t>(rng.Range(-60, 260));
    AddLine(x1, y1, x2, y2, 3, fast.data());
    plain::AddLine(x1, y1, x2, y2, 3, plain.data());
  }
  EXPECT_EQ(FirstDifference(fast, plain), -1) << "random lines";
}

TEST(PlainForms, OverlayScreenMatchesForEveryValueSign) {
  const Buffer source = RandomBytes(kBufferStorage, 23);
  for (int16_t value : {int16_t{0}, int16_t{1}, int16_t{-46}, int16_t{255}, int16_t{-32768}}) {
    Buffer fast = RandomBytes(kBufferStorage, 24), plain = fast;
    Buffer holes = source;
    for (size_t i = 0; i < holes.size(); i += 2) holes[i] = 0;
    OverlayScreen(value, holes.data(), fast.data());
    plain::OverlayScreen(value, holes.data(), plain.data());
    EXPECT_EQ(FirstDifference(fast, plain), -1) << "value " << value;
  }
}

TEST(PlainForms, TexSpanShadedMatchesAcrossClipsLengthsAndWraps) {
  struct Run {
    int16_t xl, xr, y;
    uint8_t ul, vl, ur, vr, shade;
  };
  const Run cases[] = {
      {0, 319, 0, 0, 0, 255, 255, 0},     {-40, 100, 10, 3, 9, 250, 80, 5},
      {200, 400, 20, 200, 10, 5, 250, 7}, {-500, 600, 30, 17, 17, 17, 17, 200},
      {50, 50, 40, 9, 9, 40, 0, 0},       {60, 59, 50, 1, 2, 3, 4, 5},
      {-3, -1, 60, 0, 0, 10, 10, 1},      {320, 330, 60, 0, 0, 10, 10, 1},
      {0, 319, -1, 0, 0, 10, 10, 1},      {0, 319, 200, 0, 0, 10, 10, 1},
      {0, 1, 199, 255, 255, 0, 0, 255},
  };
  const Buffer texture = RandomBytes(kBufferStorage, 31);
  const Buffer base = RandomBytes(kBufferStorage, 32);
  for (const Run& c : cases) {
    Buffer fast = base, plain = base;
    TexSpanShaded(c.xl, c.xr, c.y, c.ul, c.vl, c.ur, c.vr, texture.data(), fast.data(), c.shade);
    plain::TexSpanShaded(c.xl, c.xr, c.y, c.ul, c.vl, c.ur, c.vr, texture.data(), plain.data(),
                         c.shade);
    ASSERT_EQ(FirstDifference(fast, plain), -1) << c.xl << ".." << c.xr << " row " << c.y;
  }
  SeededRandom rng{37};
  Buffer fast = base, plain = base;
  for (int k = 0; k < 2000; ++k) {
    const auto xl = static_cast<int16_t>(rng.Range(-100, 340));
    const auto xr = static_cast<int16_t>(xl + rng.Range(-2, 120));
    const auto y = static_cast<int16_t>(rng.Range(-2, 201));
    const auto r = rng.Next();
    const auto shade = static_cast<uint8_t>(rng.Next());
    TexSpanShaded(xl, xr, y, uint8_t(r), uint8_t(r >> 8), uint8_t(r >> 16), uint8_t(r >> 24),
                  texture.data(), fast.data(), shade);
    plain::TexSpanShaded(xl, xr, y, uint8_t(r), uint8_t(r >> 8), uint8_t(r >> 16),
                         uint8_t(r >> 24), texture.data(), plain.data(), shade);
  }
  EXPECT_EQ(FirstDifference(fast, plain), -1) << "random runs";
}

TEST(PlainForms, RotoZoomersMatchForStepsOfEverySign) {
  const Buffer texture = RandomBytes(kBufferStorage, 51);
  const int16_t steps[][2] = {{256, 0}, {0, 256}, {300, -170}, {-32768, 32767}, {1, -1}, {0, 0}};
  SeededRandom rng{53};
  for (int trial = 0; trial < 12; ++trial) {
    int16_t a, b;
    if (trial < 6) {
      a = steps[trial][0];
      b = steps[trial][1];
    } else {
      a = static_cast<int16_t>(rng.Next());
      b = static_cast<int16_t>(rng.Next());
    }
    const Buffer base = RandomBytes(kBufferStorage, 60 + trial);
    Buffer fast = base, plain = base;
    RotoZoom(a, b, texture.data(), fast.data());
    plain::RotoZoom(a, b, texture.data(), plain.data());
    ASSERT_EQ(FirstDifference(fast, plain), -1) << "RotoZoom " << a << " " << b;
    fast = base;
    plain = base;
    RotoZoomAdd(a, b, texture.data(), fast.data());
    plain::RotoZoomAdd(a, b, texture.data(), plain.data());
    ASSERT_EQ(FirstDifference(fast, plain), -1) << "RotoZoomAdd " << a << " " << b;
  }
}

}  // namespace

// Blurs, decaying band blur, line shifter and sparkle: figures of small fields, the in-place
// order, and the packed routines against plain per-pixel versions on seeded random buffers.
#include "gfx/filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/reference/filters_reference.h"
#include "tests/support/buffers.h"

namespace {

using Buffer = std::vector<uint8_t>;

Buffer Filled(uint8_t value) { return Buffer(kBufferStorage, value); }

Buffer RandomBuffer(uint32_t seed) { return testing_support::RandomBytes(kBufferStorage, seed); }

// The result is an index into the linear buffer, so At(100, 100) is 32100 and At(0, 170) is 54400.
// Nothing is clamped: an x of 320 would name the first pixel of the next row.
int At(int x, int y) { return y * kScreenWidth + x; }

using testing_support::FirstDifference;

// Four neighbours of 63 sum to 252, and 252 / 4 is 63 again, so the plain blur must not fade a
// flat field. FirstDifference gives -1 when the two buffers are equal.
TEST(BlurScreenTest, UniformSixtyThreeStays) {
  Buffer b = Filled(63);
  BlurScreen(b.data());
  EXPECT_EQ(FirstDifference(b, Filled(63)), -1);
}

TEST(BlurScreenTest, SingleSixtySeesUpdatedLeftAndUpperNeighbours) {
  Buffer b = Filled(0);
  b[At(100, 100)] = 60;
  BlurScreen(b.data());
  // The pixels are averaged in reading order over left, right, upper and lower neighbour, and the
  // pixel's own value is not counted. The one above the 60 gets 60 / 4 = 15, and its right
  // neighbour then reads that 15 and gets 3. The centre becomes (15 + 15) / 4 = 7, the pixel right
  // of it (7 + 3) / 4 = 2. A blur that read only old values would leave the diagonals at 0.
  const int expected[3][3] = {{0, 15, 3}, {15, 7, 2}, {3, 2, 1}};
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      EXPECT_EQ(b[At(100 + dx, 100 + dy)], expected[dy + 1][dx + 1]) << dx << "," << dy;
}

TEST(BlurScreenTest, MatchesReferenceAndKeepsBorders) {
  for (uint32_t seed : {1u, 77u, 0xC0FFEEu}) {
    const Buffer original = RandomBuffer(seed);
    Buffer fast = original, reference = original;
    BlurScreen(fast.data());
    // The blurred range starts at row 1 and ends at offset 63319, which is column 279 of row 197
    // and not the end of a row. The two checks below pin the bytes on both sides of it.
    plain::Blur(reference.data(), 320, 63319, 320);
    EXPECT_EQ(FirstDifference(fast, reference), -1) << "seed " << seed;
    EXPECT_TRUE(std::equal(fast.begin(), fast.begin() + 320, original.begin()));
    EXPECT_TRUE(std::equal(fast.begin() + 63320, fast.end(), original.begin() + 63320));
  }
}

TEST(BlurTextureTest, MatchesReferenceWithWraps) {
  for (uint32_t seed : {3u, 99u}) {
    const Buffer original = RandomBuffer(seed);
    Buffer fast = original, reference = original;
    BlurTexture(fast.data());
    plain::Blur(reference.data(), 0, 65534, 256);
    EXPECT_EQ(FirstDifference(fast, reference), -1) << "seed " << seed;
    EXPECT_EQ(fast[65535], original[65535]);
  }
}

// The texture is 256 bytes wide and its offsets wrap at 65536: left of 0 is 65535, and above it is
// 0 - 256 = 65280. With the right and lower neighbours 0, the result is (40 + 80) / 4 = 30.
TEST(BlurTextureTest, OffsetZeroTakesLeftFrom65535AndUpperFrom65280) {
  Buffer b = Filled(0);
  b[65535] = 40;
  b[65280] = 80;
  BlurTexture(b.data());
  EXPECT_EQ(b[0], 30);
  EXPECT_EQ(b[65535], 40);
}

TEST(BlurDecayBandTest, UniformFieldsInPlace) {
  // Four pixels are worked out together, so in place only the first of a group sees a left
  // neighbour that has already decayed. For 63 that is (62 + 3 * 63) / 4 = 62, less one 61, while
  // the other three get 63 - 1 = 62. From row 31 on the upper neighbour has decayed too, which
  // gives 61 across the row. Pixel 0 of row 30 has its left neighbour in row 29, outside the band,
  // and so gets 62.
  struct Case {
    uint8_t value, row30, row30GroupStart, below;
  };
  for (const Case& c : {Case{63, 62, 61, 61}, Case{4, 3, 2, 2}, Case{0, 0, 0, 0}}) {
    Buffer b = Filled(c.value);
    BlurDecayBand(b.data(), b.data());
    for (int x = 0; x < 320; ++x)
      ASSERT_EQ(b[At(x, 30)], x % 4 == 0 && x > 0 ? c.row30GroupStart : c.row30)
          << int(c.value) << " x " << x;
    for (int p = At(0, 31); p < At(0, 170); ++p)
      ASSERT_EQ(b[p], c.below) << int(c.value) << " p " << p;
    // The band is rows 30 to 169, so the last pixel before it and the first one after it must keep
    // their value.
    EXPECT_EQ(b[At(319, 29)], c.value);
    EXPECT_EQ(b[At(0, 170)], c.value);
  }
}

TEST(BlurDecayBandTest, UniformFieldsSeparateFadeByOne) {
  for (int value = 0; value <= 63; ++value) {
    Buffer source = Filled(static_cast<uint8_t>(value)), destination = Filled(200);
    BlurDecayBand(source.data(), destination.data());
    for (int p = 0; p < kBufferStorage; ++p) {
      // 9600 is 30 * 320 and 54400 is 170 * 320. With a separate source no result feeds a later
      // pixel, so a flat field drops by exactly one, and 0 stays 0 instead of wrapping to 255. The
      // 200 shows up a write outside the band.
      const bool band = p >= 9600 && p < 54400;
      ASSERT_EQ(destination[p], band ? (value > 0 ? value - 1 : 0) : 200) << value << " p " << p;
    }
  }
}

TEST(BlurDecayBandTest, CarriesMatchReferenceOnRandomBuffers) {
  for (uint32_t seed : {5u, 1234u, 0xBADF00Du}) {
    const Buffer source = RandomBuffer(seed);
    // The destination starts with random bytes of its own, so reading a neighbour from it instead
    // of from the source would change the result.
    Buffer fast = RandomBuffer(seed + 1), reference = fast;
    BlurDecayBand(source.data(), fast.data());
    plain::DecayBand(source.data(), reference.data());
    EXPECT_EQ(FirstDifference(fast, reference), -1) << "separate, seed " << seed;

    Buffer inPlace = source, inPlaceReference = source;
    BlurDecayBand(inPlace.data(), inPlace.data());
    plain::DecayBand(inPlaceReference.data(), inPlaceReference.data());
    EXPECT_EQ(FirstDifference(inPlace, inPlaceReference), -1) << "in place, seed " << seed;
  }
}

// In place, the previous group's top (here 62) can carry through a group's low three bytes into
// its top byte, which then feeds the next group: 0x07FFFFC2 + 62 has top 2, not 1.
TEST(BlurDecayBandTest, InPlaceTheLeftByteCarriesThroughAWholeGroup) {
  Buffer b = Filled(0);
  b[At(3, 29)] = 0xFC;  // group 0 of row 30: top byte 0xFC / 4 = 63, decayed 62
  // In little-endian order these bytes are 0x07FFFFC2. 0xC2 + 62 is 256, which empties the low
  // byte, and the two 0xFF bytes pass the carry up until the top byte is 8. That gives 8 / 4 = 2,
  // decayed 1, the value group 2 then takes as its left neighbour.
  const uint8_t up[4] = {0xC2, 0xFF, 0xFF, 0x07};
  for (int k = 0; k < 4; ++k) b[At(4 + k, 29)] = up[k];
  b[At(8, 29)] = 7;  // group 2 of row 30: (7 + 1) / 4 = 2, decayed 1; without the carry 0
  Buffer reference = b;
  BlurDecayBand(b.data(), b.data());
  plain::DecayBand(reference.data(), reference.data());
  EXPECT_EQ(FirstDifference(b, reference), -1);
  EXPECT_EQ(b[At(8, 30)], 1);
}

Buffer Distinct() {
  Buffer b(kBufferStorage);
  // Neighbouring bytes differ by 7 or 8. Since 7 * 256 vanishes modulo 256, the i / 256 term is
  // what makes bytes 256 apart differ, so a fetch that is off by 256 still shows.
  for (int i = 0; i < kBufferStorage; ++i) b[i] = static_cast<uint8_t>(i * 7 + i / 256);
  return b;
}

TEST(ShiftOddLinesTest, OddLinesFetchFromTheRightEvenLinesAdd) {
  // Forward fetches only ever see old bytes: ahead in the line, between the processed bytes, or
  // (offset 7 at the end of a line) in the next, not yet processed line.
  const Buffer original = Distinct();
  struct Case {
    int16_t add, offset;
  };
  for (const Case& c : {Case{0, 2}, Case{3, 2}, Case{0, 0}, Case{5, 1}, Case{250, 7}}) {
    Buffer b = original;
    ShiftOddLines(c.add, 30, 170, c.offset, b.data());
    for (int n = 0; n < 170; ++n)
      for (int i = 0; i < 320; ++i) {
        const int p = 30 + 320 * n + i;
        const int expected = i % 2 != 0    ? original[p]
                             : n % 2 == 0 ? original[p] + c.add
                                          : original[p + c.offset] + c.add;
        ASSERT_EQ(b[p], static_cast<uint8_t>(expected)) << "add " << c.add << " offset " << c.offset
                                                         << " line " << n << " i " << i;
      }
    EXPECT_TRUE(std::equal(b.begin(), b.begin() + 30, original.begin()));
    EXPECT_TRUE(std::equal(b.begin() + 30 + 320 * 170, b.end(), original.begin() + 30 + 320 * 170));
  }
}

TEST(ShiftOddLinesTest, BackwardFetchSeesAlreadyShiftedPixels) {
  const Buffer original = Distinct();
  Buffer b = original;
  ShiftOddLines(1, 0, 2, -2, b.data());
  for (int k = 0; k < 160; ++k) {
    EXPECT_EQ(b[2 * k], static_cast<uint8_t>(original[2 * k] + 1));
    // Line 0 already raised byte 318 by one; each odd-line byte then builds on the one before.
    ASSERT_EQ(b[320 + 2 * k], static_cast<uint8_t>(original[318] + 1 + k + 1)) << k;
  }
}

TEST(ShiftOddLinesTest, LineOffsetsWrapAt65536) {
  const Buffer original = Distinct();
  Buffer b = original;
  // One line is 160 even pixels: 50 from 65436 to 65534, then 110 from 0 to 218. Byte 220 is the
  // first one past the end.
  ShiftOddLines(1, -100, 1, 0, b.data());  // bytes 65436, 65438, ..., 65534, 0, 2, ..., 218
  EXPECT_EQ(b[65436], static_cast<uint8_t>(original[65436] + 1));
  EXPECT_EQ(b[0], static_cast<uint8_t>(original[0] + 1));
  EXPECT_EQ(b[218], static_cast<uint8_t>(original[218] + 1));
  EXPECT_EQ(b[220], original[220]);
  EXPECT_EQ(b[65535], original[65535]);
}

TEST(PlotSparkleTest, FootprintAtOrigin) {
  Buffer b = Filled(0);
  PlotSparkle(0, 0, b.data());
  const char* footprint[] = {"........", "..XXXX..", ".XXXXXX.", ".XXXXXX.",
                             ".XXXXXX.", ".XXXXXX.", "..XXXX..", "........"};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(b[At(x, y)], footprint[y][x] == 'X' ? 63 : 0) << x << "," << y;
  EXPECT_EQ(std::count(b.begin(), b.end(), 63), 32);
}

TEST(PlotSparkleTest, OrsSixtyThree) {
  for (uint8_t before : {0x3F, 0x7F, 0xFF, 0x80, 0x41}) {
    Buffer b = Filled(before);
    PlotSparkle(10, 10, b.data());
    // The OR keeps bits 6 and 7, so 0x80 becomes 0xBF and 0x41 becomes 0x7F. (12, 11) is an inked
    // pixel of the footprint, (10, 10) its blank corner.
    EXPECT_EQ(b[At(12, 11)], before | 63);
    EXPECT_EQ(b[At(10, 10)], before);
  }
}

TEST(PlotSparkleTest, CrossesTheRightEdgeAndWrapsTheBuffer) {
  Buffer b = Filled(0);
  PlotSparkle(318, 10, b.data());
  EXPECT_EQ(b[At(319, 12)], 63);
  EXPECT_EQ(b[At(0, 13)], 63);  // row 12's pixels 320..324 are the start of row 13
  EXPECT_EQ(b[At(4, 13)], 63);

  Buffer w = Filled(0);
  PlotSparkle(0, 205, w.data());  // offset 65600 wraps to 64
  EXPECT_EQ(w[64 + 320 + 2], 63);
  // The count equals the footprint's 32 pixels, so none is lost or doubled by the wrap.
  EXPECT_EQ(std::count(w.begin(), w.end(), 63), 32);
}

}  // namespace

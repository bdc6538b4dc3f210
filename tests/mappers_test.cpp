// Texture walks and plane mapper: the straight A = 256 walk, the identity plane, the carries
// between packed halves, and closed-form per-pixel versions against the packed loops.
#include "gfx/mappers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/reference/mappers_reference.h"
#include "tests/support/buffers.h"

namespace {

using Buffer = std::vector<uint8_t>;

Buffer RandomBuffer(uint32_t seed) { return testing_support::RandomBytes(kBufferStorage, seed); }

// Offset of a pixel in a row-major screen. The mapped band is rows 30 to 169, so At(0, 30) is its
// first byte and At(0, 170) the first one past it.
int At(int x, int y) { return y * kScreenWidth + x; }

using testing_support::FirstDifference;

TEST(RotoZoomTest, StraightWalkMapsColumnsToTextureRows) {
  const Buffer texture = RandomBuffer(11);
  // The 7s mark untouched pixels: the checks after the loop find them unchanged above and below
  // the band.
  Buffer screen(kBufferStorage, 7);
  RotoZoom(256, 0, texture.data(), screen.data());
  // Screen columns walk down texture rows and screen lines walk back through texture columns, both
  // modulo 256. At x = 0, j = 0 the texel is row 97, column 0; x = 159 wraps to row 0, and j = 1
  // reads column 255.
  for (int j = 0; j < 140; ++j)
    for (int x = 0; x < 320; ++x)
      ASSERT_EQ(screen[At(x, 30 + j)], texture[((x + 97) % 256) * 256 + (256 - j) % 256])
          << x << "," << j;
  EXPECT_TRUE(
      std::all_of(screen.begin(), screen.begin() + At(0, 30), [](uint8_t v) { return v == 7; }));
  EXPECT_TRUE(
      std::all_of(screen.begin() + At(0, 170), screen.end(), [](uint8_t v) { return v == 7; }));
}

TEST(RotoZoomTest, MatchesClosedFormForRandomSteps) {
  const Buffer texture = RandomBuffer(12);
  SeededRandom rng{99};
  for (int trial = 0; trial < 12; ++trial) {
    // The casts keep 16 bits, so the steps cover the whole signed range, negative ones included.
    const auto a = static_cast<int16_t>(rng.Next()), b = static_cast<int16_t>(rng.Next());
    Buffer screen(kBufferStorage, 0);
    RotoZoom(a, b, texture.data(), screen.data());
    for (int j = 0; j < 140; ++j)
      for (int x = 0; x < 320; ++x)
        ASSERT_EQ(screen[At(x, 30 + j)], plain::WalkTexel(texture.data(), a, b, x, j))
            << a << " " << b << " at " << x << "," << j;
  }
}

TEST(RotoZoomAddTest, AddsPairsAsSixteenBitNumbers) {
  const Buffer texture = RandomBuffer(13);
  SeededRandom rng{5};
  for (int trial = 0; trial < 8; ++trial) {
    const auto a = static_cast<int16_t>(rng.Next()), b = static_cast<int16_t>(rng.Next());
    const Buffer before = RandomBuffer(100 + trial);
    Buffer screen = before, expected = before;
    RotoZoomAdd(a, b, texture.data(), screen.data());
    for (int j = 0; j < 140; ++j)
      for (int x = 0; x < 320; x += 2) {
        const int p = At(x, 30 + j);
        // The left pixel is the low byte of each number, so its overflow carries into the right
        // pixel. The sum is an int and can pass 65535; the casts below drop bit 16, so nothing
        // reaches the next pair.
        const int pair = (before[p] | before[p + 1] << 8) +
                         (plain::WalkTexel(texture.data(), a, b, x, j) |
                          plain::WalkTexel(texture.data(), a, b, x + 1, j) << 8);
        expected[p] = static_cast<uint8_t>(pair);
        expected[p + 1] = static_cast<uint8_t>(pair >> 8);
      }
    ASSERT_EQ(FirstDifference(screen, expected), -1) << a << " " << b;
  }
}

TEST(RotoZoomAddTest, LeftCarryReachesTheRightPixelOnly) {
  // A uniform texture and screen make each sum 200 + 100 whatever texels the walk picks, so the
  // steps 300 and -40 do not affect the result.
  const Buffer texture(kBufferStorage, 200);
  Buffer screen(kBufferStorage, 100);
  RotoZoomAdd(300, -40, texture.data(), screen.data());
  EXPECT_EQ(screen[At(0, 30)], 44);   // 300 - 256
  EXPECT_EQ(screen[At(1, 30)], 45);   // 300 - 256 + the carry; its own carry is lost
  EXPECT_EQ(screen[At(2, 30)], 44);
  EXPECT_EQ(screen[At(0, 29)], 100);
}

TEST(PlaneMapperTest, IdentityTablesCopyTheBand) {
  ColumnTable columns;
  RowTable rows;
  for (int x = 0; x < 320; ++x) columns[x] = static_cast<uint16_t>(x);
  // The multiplier puts the same row offset in both halves: the low half serves even columns, the
  // high half odd ones. The largest offset, 169 * 320 = 54080, plus column 319 still fits 16 bits,
  // so no carry disturbs the copy.
  for (int r = 0; r < 140; ++r) rows[r] = (30u + r) * 320 * 0x10001u;
  const Buffer source = RandomBuffer(21);
  Buffer destination = RandomBuffer(22), expected = destination;
  // expected began as a copy of destination, so the comparison also proves that rows outside the
  // band stay as they were.
  std::copy(source.begin() + At(0, 30), source.begin() + At(0, 170), expected.begin() + At(0, 30));
  PlaneMapper(columns, rows, source.data(), destination.data());
  EXPECT_EQ(FirstDifference(destination, expected), -1);
}

TEST(PlaneMapperTest, EvenColumnWrapCarriesIntoTheOddColumn) {
  ColumnTable columns{};
  // With a row offset of 1 in both halves, column 0 reads offset 0 and carries, so column 1 reads
  // 0 + 1 + 1 = 2. Column 2 reads offset 65535, whose byte is 255, and column 3 reads 1.
  columns[0] = 65535, columns[1] = 0;  // 65535 + 1 wraps: the odd neighbour reads one further
  columns[2] = 65534, columns[3] = 0;  // 65534 + 1 does not wrap
  RowTable rows;
  rows.fill(0x00010001u);
  Buffer source(kBufferStorage);
  for (int i = 0; i < kBufferStorage; ++i) source[i] = static_cast<uint8_t>(i);
  Buffer destination(kBufferStorage, 0);
  PlaneMapper(columns, rows, source.data(), destination.data());
  EXPECT_EQ(destination[At(0, 30)], 0);
  EXPECT_EQ(destination[At(1, 30)], 2);
  EXPECT_EQ(destination[At(2, 30)], 255);
  EXPECT_EQ(destination[At(3, 30)], 1);
}

TEST(PlaneMapperTest, MatchesPerPixelRuleOnRandomTables) {
  SeededRandom rng{31};
  const Buffer source = RandomBuffer(32);
  for (int trial = 0; trial < 4; ++trial) {
    ColumnTable columns;
    RowTable rows;
    for (auto& c : columns) c = static_cast<uint16_t>(rng.Next());
    for (auto& r : rows) r = rng.Next();
    Buffer destination(kBufferStorage, 0), expected(kBufferStorage, 0);
    for (int r = 0; r < 140; ++r)
      for (int x = 0; x < 320; x += 2) {
        // The sum is kept in 32 bits so that its carry survives in bit 16. It is added to the odd
        // offset, while the masks below wrap both offsets within 64 KB.
        const uint32_t even = columns[x] + (rows[r] & 0xFFFF);
        const uint32_t odd = columns[x + 1] + (rows[r] >> 16) + (even >> 16);
        expected[At(x, 30 + r)] = source[even & 0xFFFF];
        expected[At(x + 1, 30 + r)] = source[odd & 0xFFFF];
      }
    PlaneMapper(columns, rows, source.data(), destination.data());
    ASSERT_EQ(FirstDifference(destination, expected), -1) << "trial " << trial;
  }
}

}  // namespace

// Reals to 16-bit coordinates: Round's halves go to even, Trunc goes toward zero, and both keep
// the low 16 bits.
#include "gfx/real_coord.h"

#include <gtest/gtest.h>

namespace {

struct CoordCase {
  long double value;
  int16_t rounded, truncated;
};

TEST(RealCoord, RoundHalvesToEvenTruncTowardZeroLowSixteenBits) {
  const CoordCase cases[] = {
      {0.5L, 0, 0},          {1.5L, 2, 1},          {2.5L, 2, 2},
      {-0.5L, 0, 0},         {-1.5L, -2, -1},       {-2.5L, -2, -2},
      {2.4999L, 2, 2},       {-1.7L, -2, -1},       {65539.5L, 4, 3},
      {-32769.0L, 32767, 32767},
  };
  for (const CoordCase& c : cases) {
    EXPECT_EQ(RoundToCoord(c.value), c.rounded) << double(c.value);
    EXPECT_EQ(TruncToCoord(c.value), c.truncated) << double(c.value);
  }
}

}  // namespace

/*
 * Pins one exact generator step from a set RandSeed, then checks range and evenness over many
 * draws.
 */
#include "runtime/random.h"

#include <gtest/gtest.h>

#include <array>

namespace {

TEST(Random, KnownSequenceAndRanges) {
  RandSeed = 1;
  // 1 * 134775813 + 1 = 134775814; 134775814 * 10 >> 32 = 0.
  EXPECT_EQ(Random(10), 0);
  EXPECT_EQ(RandSeed, 134775814u);
  RandSeed = 42;
  std::array<int, 10> counts{};
  for (int i = 0; i < 100000; ++i) {
    uint16_t r = Random(10);
    ASSERT_LT(r, 10);
    ++counts[r];
  }
  // Seeding with 42 makes the counts repeatable, so this 5% tolerance cannot fail by chance.
  for (int c : counts) EXPECT_NEAR(c, 10000, 500);
  EXPECT_EQ(Random(0), 0);
  for (int i = 0; i < 1000; ++i) {
    double x = RandomReal();
    ASSERT_GE(x, 0.0);
    ASSERT_LT(x, 1.0);
  }
}

}  // namespace

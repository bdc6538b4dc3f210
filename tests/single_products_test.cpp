// A single from a sum of two products of singles taken in a double, against the extended reals
// themselves (the coprocessor on x86, the software form elsewhere): wherever the double is
// taken, its single is the extended sum's, bit for bit, over seeded operands of every size and
// operands built to put the sum on or just beside a point halfway between two singles.
#include "runtime/single_products.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "runtime/extended.h"

namespace {

uint32_t Bits(float f) { return soft_extended_detail::BitCast<uint32_t>(f); }

float ExtendedSum(float a, float b, float c, float d) {
  return static_cast<float>(Extended{a} * b + Extended{c} * d);
}

// Checks one case both ways; returns whether the double was taken.
bool Check(float a, float b, float c, float d) {
  const float expected = ExtendedSum(a, b, c, d);
  float single = 0;
  const bool taken = single_products_detail::ViaDouble(a, b, c, d, single);
  if (taken) {
    EXPECT_EQ(Bits(single), Bits(expected)) << a << " * " << b << " + " << c << " * " << d;
  }
  EXPECT_EQ(Bits(SingleOfProductSum(a, b, c, d)), Bits(expected));
  EXPECT_EQ(Bits(SingleOfProductDifference(a, b, -c, d)), Bits(expected));
  return taken;
}

// Half the distance from `f` to the next single away from zero.
float HalfStep(float f) { return (std::nextafter(f, f > 0 ? INFINITY : -INFINITY) - f) / 2; }

TEST(SingleProducts, HalfwayPointsAndSpecialValuesGoTheExtendedWay) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float f = 1.5f + 3 * std::ldexp(1.0f, -23);  // odd last bit: a tie rounds up
  const float g = 1.5f;                              // even last bit: a tie rounds down
  struct Case {
    float a, b, c, d;
    bool taken;
  } cases[] = {
      {f, 1, HalfStep(f), 1, false},                  // exactly halfway, to even (up)
      {g, 1, HalfStep(g), 1, false},                  // exactly halfway, to even (down)
      {-f, 1, -HalfStep(f), 1, false},                // the same below zero
      {f, 1, HalfStep(f) * (1 + 0x1p-23f), 1, true},  // just above halfway, exact in a double
      {f, 1, HalfStep(f) * (1 - 0x1p-24f), 1, true},  // just below
      {1, 1, -1, 1, false},                           // zero
      {0.0f, -1, 0.0f, 1, false},                     // a signed zero
      {inf, 1, 1, 1, false},
      {inf, 1, -inf, 1, false},
      {nan, 1, 1, 1, false},
      {1e30f, 1e30f, 1, 1, false},    // past the singles' range
      {1e-30f, 1e-30f, 0, 0, false},  // below it
      {100, 0.70710677f, -35.5f, 0.70710677f, true},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(Check(k.a, k.b, k.c, k.d), k.taken)
        << k.a << " * " << k.b << " + " << k.c << " * " << k.d;
  }
}

// A single of random sign and significand, its exponent in [low, high].
float RandomSingle(std::mt19937_64& random, int low, int high) {
  const uint32_t fraction = static_cast<uint32_t>(random()) & 0x7FFFFF;
  const int exponent = low + static_cast<int>(random() % uint64_t(high - low + 1));
  const float f = std::ldexp(1.0f + float(fraction) * 0x1p-23f, exponent);
  return random() & 1 ? -f : f;
}

TEST(SingleProducts, RandomOperandsGiveTheExtendedSingle) {
  std::mt19937_64 random(20270103);
  int taken = 0;
  constexpr int kCases = 1000000;
  for (int i = 0; i < kCases; ++i) {
    // Sines and cosines times coordinates, and operands anywhere in a wide range, where the
    // products' exponents lie far apart and the sum needs more than a double's bits.
    const bool rotation = i % 2 == 0;
    const float a = rotation ? RandomSingle(random, -24, 0) : RandomSingle(random, -40, 40);
    const float b = rotation ? RandomSingle(random, -8, 9) : RandomSingle(random, -40, 40);
    const float c = rotation ? RandomSingle(random, -24, 0) : RandomSingle(random, -40, 40);
    const float d = rotation ? RandomSingle(random, -8, 9) : RandomSingle(random, -40, 40);
    taken += Check(a, b, c, d);
  }
  // The double is the rule; the extended way is for the rare case.
  EXPECT_GT(taken, kCases * 99 / 100);
}

TEST(SingleProducts, SumsBesideHalfwayPointsGiveTheExtendedSingle) {
  // f * 1 + c * d with c = h (1 + u 2^-23) and d = 1 - w 2^-23, h half f's step: the sum is
  // the halfway point f + h moved by h ((u - w) 2^-23 - u w 2^-46). With w = u it lies below
  // the halfway point by 2^-70 to 2^-48 of f, across the double's last bit and the extended
  // format's; with w = u -/+ 1 just beside it, within a few of the double's last bits.
  std::mt19937_64 random(7);
  int taken = 0, declined = 0;
  for (int i = 0; i < 200000; ++i) {
    const float f = RandomSingle(random, -10, 10);
    const int u = 1 + static_cast<int>(random() % 2048);
    const int w = u + static_cast<int>(random() % 3) - 1;
    const float c = HalfStep(f) * (1 + float(u) * 0x1p-23f);
    const float d = 1 - float(w) * 0x1p-23f;
    if (Check(f, 1, c, d)) {
      ++taken;
    } else {
      ++declined;
    }
  }
  // Both ways are met here.
  EXPECT_GT(taken, 0);
  EXPECT_GT(declined, 0);
}

}  // namespace

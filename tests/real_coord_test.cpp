// Reals to integers: the coprocessor's fast path of Trunc64 and Round64 gives what the plain
// form (the software form's) gives, around every integer and half, at the ends of its range,
// past it, and for a wide random spread of magnitudes; the 16-bit coordinates keep the low bits.
// A perspective's coordinate taken in doubles is the extended reals' wherever it is taken.
#include "gfx/real_coord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "tests/reference/real_coord_reference.h"

namespace {

#ifdef GLIMT_COPROCESSOR_EXTENDED
// The fast path against the plain form, on the coprocessor's own long doubles.
void ExpectBothAgree(long double v) {
  SoftExtended bits;
  std::memcpy(&bits.significand, &v, 8);
  std::memcpy(&bits.signExponent, reinterpret_cast<const char*>(&v) + 8, 2);
  const Extended x = Extended::FromBits(bits.signExponent, bits.significand);
  ASSERT_EQ(Trunc64(x), plain::Trunc64(x)) << static_cast<double>(v);
  ASSERT_EQ(Round64(x), plain::Round64(x)) << static_cast<double>(v);
}

TEST(RealCoord, FastPathAgreesAtTheEdges) {
  constexpr long double kInf = std::numeric_limits<long double>::infinity();
  const long double two61 = std::ldexp(1.0L, 61), two62 = std::ldexp(1.0L, 62);
  const long double two63 = std::ldexp(1.0L, 63);
  const std::vector<long double> values = {0.0L,
                                           -0.0L,
                                           0.5L,
                                           -0.5L,
                                           1.5L,
                                           -1.5L,
                                           2.5L,
                                           -2.5L,
                                           32767.5L,
                                           -32768.5L,
                                           65535.5L,
                                           std::nextafter(0.5L, 0.0L),
                                           std::nextafter(-0.5L, 0.0L),
                                           std::nextafter(1.0L, 0.0L),
                                           std::numeric_limits<long double>::denorm_min(),
                                           -std::numeric_limits<long double>::min(),
                                           two61,
                                           -two61,
                                           std::nextafter(two61, 0.0L),
                                           std::nextafter(-two61, 0.0L),
                                           two61 - 0.5L,
                                           -two61 + 0.5L,
                                           two62,
                                           -two62,
                                           std::nextafter(two62, 0.0L),
                                           std::nextafter(-two62, 0.0L),
                                           two62 - 0.5L,
                                           -two62 + 0.5L,
                                           two63,
                                           -two63,
                                           two63 - 8,
                                           9.2233720368547758e18L,
                                           1e30L,
                                           -1e30L,
                                           kInf,
                                           -kInf,
                                           std::numeric_limits<long double>::quiet_NaN()};
  for (long double v : values) ExpectBothAgree(v);
}

TEST(RealCoord, FastPathAgreesAroundEveryIntegerAndHalfOfTheCoordinateRange) {
  for (int64_t k = -140000; k <= 140000; ++k) {
    for (long double v : {static_cast<long double>(k), k + 0.5L}) {
      ExpectBothAgree(v);
      ExpectBothAgree(std::nextafter(v, -1e9L));
      ExpectBothAgree(std::nextafter(v, 1e9L));
    }
  }
}

TEST(RealCoord, FastPathAgreesOverARandomSpreadOfMagnitudes) {
  std::mt19937_64 random(20260101);
  std::uniform_real_distribution<double> mantissa(0.5, 1.0);
  std::uniform_int_distribution<int> exponent(-80, 66);
  for (int i = 0; i < 400000; ++i) {
    // Significands with all 64 bits in use: the low bits decide the rounding at large sizes.
    long double m = mantissa(random) + std::ldexp(static_cast<long double>(random() >> 11), -64);
    long double v = std::ldexp(m, exponent(random));
    ExpectBothAgree(i % 2 ? v : -v);
  }
}

#endif  // the fast path

struct CoordCase {
  Extended value;
  int16_t rounded, truncated;
};

TEST(RealCoord, RoundHalvesToEvenTruncTowardZeroLowSixteenBits) {
  const CoordCase cases[] = {
      {0.5_x, 0, 0},          {1.5_x, 2, 1},          {2.5_x, 2, 2},
      {-0.5_x, 0, 0},         {-1.5_x, -2, -1},       {-2.5_x, -2, -2},
      {2.4999_x, 2, 2},       {-1.7_x, -2, -1},       {65539.5_x, 4, 3},
      {-32769.0_x, 32767, 32767},
  };
  for (const CoordCase& c : cases) {
    EXPECT_EQ(RoundToCoord(c.value), c.rounded) << double(c.value);
    EXPECT_EQ(TruncToCoord(c.value), c.truncated) << double(c.value);
  }
}

// Checks one perspective both ways; returns whether the doubles were taken.
bool CheckPerspective(float x, float d, float z, float e, float s) {
  const int16_t expected = TruncToCoord(Extended{x} * d / (Extended{z} - e) * s);
  int16_t coord = 0;
  const bool taken = real_coord_detail::PerspectiveViaDouble(x, d, z, e, s, coord);
  if (taken) {
    EXPECT_EQ(coord, expected) << x << " * " << d << " / (" << z << " - " << e << ") * " << s;
  }
  EXPECT_EQ(TruncPerspectiveToCoord(x, d, z, e, s), expected);
  return taken;
}

TEST(RealCoord, PerspectiveInDoublesTruncsAsTheExtendedReals) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float x, d, z, e, s;
    bool taken;
  } cases[] = {
      {30, 150, -20, 150, 2, true},
      {7, 1, 4, 1, 3, false},        // exactly 7: an integer is left to the extended reals
      {1, 150, 150, 150, 2, false},  // a zero difference
      {1, 1, 1e20f, -1, 1, false},   // a difference a double rounds
      {1e9f, 1e9f, 1, 0, 1, false},  // out of range
      {inf, 1, 1, 0, 1, false},
      {0, 150, -20, 150, 2, false},  // zero
      {-0.25f, 3, 1, 0, 1, true},    // toward zero from below
  };
  for (const Case& k : cases) EXPECT_EQ(CheckPerspective(k.x, k.d, k.z, k.e, k.s), k.taken) << k.x;

  // The cloud's points and distances, and quotients built to land within a few last bits of
  // an integer, on either side: x d / (z - e) * s with s = z - e is x d but for the rounding of
  // the quotient.
  std::mt19937_64 random(3);
  std::uniform_real_distribution<float> coordinate(-180, 180);
  int taken = 0, declined = 0;
  for (int i = 0; i < 300000; ++i) {
    const float x = coordinate(random), z = coordinate(random);
    CheckPerspective(x, 150, z, 150, 2);
    const float n = static_cast<float>(static_cast<int>(random() % 2001) - 1000);
    const float den = static_cast<float>(3 + random() % 997) * (random() & 1 ? 1 : -1);
    const float nudge =
        (random() & 1 ? 1 : -1) * std::ldexp(1.0f, -static_cast<int>(random() % 60));
    if (CheckPerspective(n, 1 + nudge, den, 0, den)) {
      ++taken;
    } else {
      ++declined;
    }
  }
  EXPECT_GT(taken, 0);
  EXPECT_GT(declined, 0);
}

}  // namespace

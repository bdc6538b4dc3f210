// Our sines and cosines against MPFR's correctly rounded values: hard cases (next to the
// multiples of pi/2, at the edge of the small-argument shortcut, the ends of the range, the
// special values) and a million seeded arguments over the sizes the scenes use, and the bits
// of 2/pi that the reduction reads.
#include "runtime/sine_cosine.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "runtime/two_over_pi.h"

namespace {

std::string Hex(Extended x) {
  char text[32];
  std::snprintf(text, sizeof text, "%04X:%016llX", x.Bits().signExponent,
                static_cast<unsigned long long>(x.Bits().significand));
  return text;
}

// MPFR in the extended format's precision and exponent range, denormals included.
class Oracle {
 public:
  Oracle() {
    mpfr_set_emin(-16444);
    mpfr_set_emax(16384);
    mpfr_init2(argument_, 64);
    mpfr_init2(result_, 64);
  }
  ~Oracle() {
    mpfr_clear(argument_);
    mpfr_clear(result_);
    mpfr_set_emin(mpfr_get_emin_min());
    mpfr_set_emax(mpfr_get_emax_max());
  }
  Extended Sin(Extended x) { return Apply(mpfr_sin, x); }
  Extended Cos(Extended x) { return Apply(mpfr_cos, x); }

 private:
  Extended Apply(int (*function)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), Extended x) {
    const SoftExtended s = x.Bits();
    const int exponent = (s.BiasedExponent() == 0 ? 1 : s.BiasedExponent()) - 16383 - 63;
    mpfr_set_uj_2exp(argument_, s.significand, exponent, MPFR_RNDN);
    if (s.Negative()) mpfr_neg(argument_, argument_, MPFR_RNDN);
    const int inexact = function(result_, argument_, MPFR_RNDN);
    mpfr_subnormalize(result_, inexact, MPFR_RNDN);
    if (mpfr_zero_p(result_)) return x;  // only sin(0), which keeps its sign
    mpfr_exp_t e = 0;
    mpfr_t m;
    mpfr_init2(m, 64);
    mpfr_frexp(&e, m, result_, MPFR_RNDN);  // |m| in [0.5, 1)
    const bool negative = mpfr_sgn(m) < 0;
    mpfr_abs(m, m, MPFR_RNDN);
    mpfr_mul_2ui(m, m, 64, MPFR_RNDN);
    const uint64_t significand = mpfr_get_uj(m, MPFR_RNDN);
    mpfr_clear(m);
    const int biased = static_cast<int>(e) + 16382;
    const uint64_t shifted = biased >= 1 ? significand : significand >> (1 - biased);
    return Extended::FromBits(
        static_cast<uint16_t>((negative ? 0x8000 : 0) | (biased >= 1 ? biased : 0)), shifted);
  }
  mpfr_t argument_, result_;
};

struct Mismatches {
  int count = 0;
  std::string first;
  void Check(const char* name, Extended x, Extended ours, Extended exact) {
    if (Hex(ours) == Hex(exact)) return;
    if (count++ == 0)
      first = std::string(name) + "(" + Hex(x) + ") = " + Hex(ours) + ", not " + Hex(exact);
  }
};

Extended NextUp(Extended x) {
  const SoftExtended s = x.Bits();
  if (s.significand == ~uint64_t{0})
    return Extended::FromBits(s.signExponent + 1, SoftExtended::kIntegerBit);
  return Extended::FromBits(s.signExponent, s.significand + 1);
}

TEST(SineCosine, HardCasesAreCorrectlyRounded) {
  Oracle oracle;
  std::vector<Extended> cases = {
      0,
      1,
      -1,
      0.5,
      2,
      3,
      4,
      100,
      1e6,
      1e-5,
      0.7853981633974483,
      Extended::FromBits(0x3FDF, 0xFFFFFFFFFFFFFFFFull),  // just below 2^-32, the shortcut
      Extended::FromBits(0x3FDF, 0x8000000000000000ull),
      Extended::FromBits(0x3FE0, 0x8000000000000000ull),
      Extended::FromBits(0x0000, 1),
      Extended::FromBits(0x0001, 0x8000000000000000ull),
      Extended::FromBits(0x403E, 0xFFFFFFFFFFFFFFFFull),  // 2^64 - 1
      Extended::FromBits(0x7FFE, 0xFFFFFFFFFFFFFFFFull),  // the largest real
      Extended::FromBits(0x7FFE, 0xC90FDAA22168C235ull),
      Extended::FromBits(0x5000, 0xA2F9836E4E441529ull),
  };
  // The reals nearest the multiples of pi/2 and their neighbours, where the reduction cancels.
  for (int k = 1; k <= 2000; ++k) {
    Extended x = k * kExtendedPi / 2;
    for (int step = 0; step < 3; ++step, x = NextUp(x)) cases.push_back(x);
  }
  Mismatches sines, cosines;
  for (Extended x : cases) {
    for (Extended v : {x, -x}) {
      sines.Check("sin", v, Sin(v), oracle.Sin(v));
      cosines.Check("cos", v, Cos(v), oracle.Cos(v));
    }
  }
  EXPECT_EQ(sines.count, 0) << sines.first;
  EXPECT_EQ(cosines.count, 0) << cosines.first;
}

TEST(SineCosine, SpecialValues) {
  const Extended kIndefinite = Extended::FromBits(0xFFFF, 0xC000000000000000ull);
  const Extended kInfinity = Extended::FromBits(0x7FFF, 0x8000000000000000ull);
  EXPECT_EQ(Hex(Sin(kInfinity)), Hex(kIndefinite));
  EXPECT_EQ(Hex(Cos(-kInfinity)), Hex(kIndefinite));
  EXPECT_EQ(Hex(Sin(Extended::FromBits(0x7FFF, 0x8000000000000001ull))),
            Hex(Extended::FromBits(0x7FFF, 0xC000000000000001ull)));  // quieted
  EXPECT_EQ(Hex(Sin(-Extended(0))), Hex(-Extended(0)));
  EXPECT_EQ(Hex(Cos(-Extended(0))), Hex(Extended(1)));
}

TEST(SineCosine, SeededArgumentsOverTheScenesRangesAreCorrectlyRounded) {
  // Scene times, multiples of them and angles in radians: up to a few thousand, and smaller
  // sizes down to where the shortcut takes over.
  Oracle oracle;
  std::mt19937_64 random(0x51DE);
  std::uniform_real_distribution<double> uniform(-5000, 5000);
  std::uniform_int_distribution<int> exponent(-40, 14);
  Mismatches sines, cosines;
  for (int i = 0; i < 1000000; ++i) {
    // A double plus random low bits, so that all 64 significand bits are in use.
    const double base =
        i % 2 ? uniform(random) : std::ldexp(uniform(random) / 5000, exponent(random));
    const Extended x =
        Extended(base) + Extended(std::ldexp(static_cast<double>(random() >> 12), -52)) *
                             Extended(std::ldexp(std::abs(base), -53));
    sines.Check("sin", x, Sin(x), oracle.Sin(x));
    cosines.Check("cos", x, Cos(x), oracle.Cos(x));
  }
  EXPECT_EQ(sines.count, 0) << sines.first;
  EXPECT_EQ(cosines.count, 0) << cosines.first;
}

TEST(SineCosine, TheBitsOfTwoOverPiAreMpfrs) {
  mpfr_t v, word;
  mpfr_init2(v, 64 * kTwoOverPiWords + 64);
  mpfr_init2(word, 64 * kTwoOverPiWords + 64);
  mpfr_const_pi(v, MPFR_RNDN);
  mpfr_ui_div(v, 2, v, MPFR_RNDN);
  for (int j = 0; j < kTwoOverPiWords; ++j) {
    mpfr_mul_2ui(v, v, 64, MPFR_RNDN);
    mpfr_floor(word, v);
    ASSERT_EQ(mpfr_get_uj(word, MPFR_RNDZ), kTwoOverPiBits[j]) << "word " << j;
    mpfr_sub(v, v, word, MPFR_RNDN);
  }
  mpfr_clear(v);
  mpfr_clear(word);
}

}  // namespace

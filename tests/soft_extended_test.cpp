// The software extended real against the coprocessor itself: a million seeded operands per
// operation, weighted toward what is hard to get right (carries, cancellation, ties, denormals,
// the ends of the range), and a table of hard cases with their bits written out, which also
// holds where there is no coprocessor to ask.
#include "runtime/soft_extended.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "runtime/extended.h"

namespace {

using Soft = SoftExtended;

// One prints as 3FFF:8000000000000000. That is 21 characters and a terminator, so the buffer has
// room to spare.
std::string Hex(Soft s) {
  char text[32];
  std::snprintf(text, sizeof text, "%04X:%016llX", s.signExponent,
                static_cast<unsigned long long>(s.significand));
  return text;
}

// Equality of bits, not of values: +0 and -0 differ, and a NaN equals itself when sign and payload
// match.
bool SameBits(Soft a, Soft b) {
  return a.signExponent == b.signExponent && a.significand == b.significand;
}

// Operands: mostly near one another in size, so that sums carry and differences cancel; some
// anywhere in the range, at its ends, denormal, or special; significands random or ending in
// long runs of zeros or ones, where the ties are.
class Operands {
 public:
  // A fixed seed gives the same operands on every run, so a reported failure can be repeated.
  explicit Operands(uint64_t seed) : random_(seed) {}

  // Of 100 kinds, 0-1 give a zero, 2-3 an infinity, 4-5 a NaN and 6-11 a denormal; the rest differ
  // only in how the exponent is chosen. With a neighbour's exponent, kinds 12-69 stay close to it.
  // Without one (-1) they join kinds 70-79 in the band around 1.
  Soft Next(int nearExponent = -1) {
    const uint32_t kind = Below(100);
    const uint16_t sign = (random_() & 1) ? 0x8000 : 0;
    if (kind < 2) return Soft::FromBits(sign, 0);
    if (kind < 4) return Soft::Infinity(sign != 0);
    if (kind < 6) {  // NaN: quiet or signalling, any payload
      // With the low 62 bits all zero and the quiet bit clear, the pattern would be an infinity;
      // setting the lowest bit keeps it a NaN.
      uint64_t payload = random_() >> Below(64);
      if ((payload & 0x3FFFFFFFFFFFFFFFull) == 0) payload |= 1;
      return Soft::FromBits(sign | 0x7FFF, Soft::kIntegerBit | (payload & ~Soft::kIntegerBit));
    }
    // A shift of 1 to 63 clears the integer bit, as a denormal needs, but the set top bit lands at
    // bit 0 or above, so the result is never zero.
    if (kind < 12) return Soft::FromBits(sign, Significand() >> (1 + Below(63)));  // denormal
    int32_t exponent;
    if (nearExponent >= 0 && kind < 70) {
      // An offset of -70 to 70 reaches a little past the 64 bits of the significand, so sums are
      // also met where the smaller operand lies wholly below the larger one's last bit.
      exponent = nearExponent + static_cast<int32_t>(Below(141)) - 70;
    } else if (kind < 80) {
      // 0x3FFF is the exponent of 1, so these values run from 2^-100 to just under 2^100.
      exponent = 0x3FFF + static_cast<int32_t>(Below(200)) - 100;
    } else if (kind < 88) {
      // The lowest 80 normal exponents, where results fall into the denormals; the next band takes
      // the highest 80, where they overflow.
      exponent = 1 + static_cast<int32_t>(Below(80));
    } else if (kind < 94) {
      exponent = 0x7FFE - static_cast<int32_t>(Below(80));
    } else {
      exponent = 1 + static_cast<int32_t>(Below(0x7FFE));
    }
    // The band around a neighbour can leave the normal range: beside a zero or denormal (exponent
    // 0) it goes down to -70, and beside an infinity or NaN it goes past 0x7FFF. Clamping keeps
    // the operand a normal number, since its integer bit is set.
    if (exponent < 1) exponent = 1;
    if (exponent > 0x7FFE) exponent = 0x7FFE;
    return Soft::FromBits(static_cast<uint16_t>(sign | exponent), Significand());
  }

  // Raw and Below draw from the same generator as Next, so adding or moving a call changes all the
  // operands that follow it.
  uint64_t Raw() { return random_(); }
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(random_() % n); }

 private:
  // Patterns 0 and 3 leave the bits random, so half the significands have no forced run. A run is
  // at most 63 bits, which keeps the shifts defined. With a run of 8, pattern 1 clears the low
  // byte and pattern 2 fills it with ones.
  uint64_t Significand() {
    uint64_t m = random_();
    const uint32_t pattern = Below(4);
    const int run = static_cast<int>(Below(64));
    if (pattern == 1) m &= ~uint64_t{0} << run;       // trailing zeros
    if (pattern == 2) m |= (uint64_t{1} << run) - 1;  // trailing ones
    return m | Soft::kIntegerBit;
  }
  std::mt19937_64 random_;
};

constexpr int kOperandCount = 1000000;

#if defined(__x86_64__) || defined(__i386__)

// Copies the 80-bit format byte for byte: 8 bytes of significand, then 2 of sign and exponent.
// What remains of a long double is padding. Copying rather than converting hands NaN payloads and
// denormals over unchanged.
long double Hard(Soft s) {
  long double v = 0;
  std::memcpy(&v, &s.significand, 8);
  std::memcpy(reinterpret_cast<char*>(&v) + 8, &s.signExponent, 2);
  return v;
}
// The reverse of Hard. It leaves the padding out, so only the ten meaningful bytes are ever
// compared.
Soft Bits(long double v) {
  Soft s;
  std::memcpy(&s.significand, &v, 8);
  std::memcpy(&s.signExponent, reinterpret_cast<const char*>(&v) + 8, 2);
  return s;
}

// The coprocessor's own results, through volatile so that nothing is folded at compile time.
Soft HardAdd(Soft a, Soft b) {
  volatile long double x = Hard(a), y = Hard(b);
  return Bits(x + y);
}
Soft HardSub(Soft a, Soft b) {
  volatile long double x = Hard(a), y = Hard(b);
  return Bits(x - y);
}
Soft HardMul(Soft a, Soft b) {
  volatile long double x = Hard(a), y = Hard(b);
  return Bits(x * y);
}
Soft HardDiv(Soft a, Soft b) {
  volatile long double x = Hard(a), y = Hard(b);
  return Bits(x / y);
}
// fsqrt replaces the top of the register stack, so the input is tied to the same register as the
// output.
Soft HardSqrt(Soft a) {
  long double r, x = Hard(a);
  asm("fsqrt" : "=t"(r) : "0"(x));
  return Bits(r);
}
// fisttp truncates whatever the rounding mode, while fistp follows the current mode, by default to
// nearest with ties to even. Both pop the register stack, which is why "st" is listed as
// clobbered. A NaN or a value out of range stores INT64_MIN, the coprocessor's integer indefinite.
int64_t HardStore(Soft a, bool truncate) {
  const long double x = Hard(a);
  int64_t r;
  if (truncate) {
    asm("fisttpll %0" : "=m"(r) : "t"(x) : "st");
  } else {
    asm("fistpll %0" : "=m"(r) : "t"(x) : "st");
  }
  return r;
}

// Pairs the software and the coprocessor form of one operation, so that a single loop can test all
// four.
struct BinaryOperation {
  const char* name;
  Soft (*soft)(Soft, Soft);
  Soft (*hard)(Soft, Soft);
};

TEST(SoftExtended, ArithmeticGivesTheCoprocessorsBits) {
  const BinaryOperation operations[] = {
      {"add", SoftAdd, HardAdd},
      {"subtract", SoftSubtract, HardSub},
      {"multiply", SoftMultiply, HardMul},
      {"divide", SoftDivide, HardDiv},
  };
  for (const BinaryOperation& op : operations) {
    // The four names begin with different letters, so each operation gets its own stream of
    // operands. A new operation whose name starts with a letter already used would repeat that
    // stream.
    Operands operands(0x5EED0000u + op.name[0]);
    int failures = 0;
    // Stops after ten failures, so that a broken operation doesn't flood the log with a million
    // lines.
    for (int i = 0; i < kOperandCount && failures < 10; ++i) {
      const Soft a = operands.Next();
      // The second operand is drawn near the first in size; with unrelated exponents most sums
      // would simply return the larger operand.
      const Soft b = operands.Next(a.BiasedExponent());
      const Soft soft = op.soft(a, b), hard = op.hard(a, b);
      if (!SameBits(soft, hard)) {
        ++failures;
        ADD_FAILURE() << op.name << " " << Hex(a) << " " << Hex(b) << ": " << Hex(soft)
                      << " against " << Hex(hard);
      }
    }
  }
}

TEST(SoftExtended, SquareRootGivesTheCoprocessorsBits) {
  Operands operands(0x5EED5157);
  int failures = 0;
  for (int i = 0; i < kOperandCount && failures < 10; ++i) {
    Soft a = operands.Next();
    // The root of a negative number is just the indefinite value, so every second operand loses
    // its sign to spend more cases on real roots.
    if (i % 2) a = a.Magnitude();
    const Soft soft = SoftSquareRoot(a), hard = HardSqrt(a);
    if (!SameBits(soft, hard)) {
      ++failures;
      ADD_FAILURE() << "sqrt " << Hex(a) << ": " << Hex(soft) << " against " << Hex(hard);
    }
  }
}

TEST(SoftExtended, ConversionsGiveTheCoprocessorsBits) {
  Operands operands(0x5EEDC0DE);
  int failures = 0;
  for (int i = 0; i < kOperandCount && failures < 10; ++i) {
    const Soft a = operands.Next();
    const long double hard = Hard(a);
    const volatile long double x = hard;
    const double d = x;
    const float f = x;
    // A shift of 0 to 63 gives integers of every length, not only huge ones. The negation is done
    // unsigned, where it wraps instead of overflowing.
    const uint64_t bits = operands.Raw() >> operands.Below(64);
    const int64_t integer = static_cast<int64_t>((operands.Raw() & 1) ? bits : 0 - bits);
    // Any bit pattern serves as input here and in the float below, so NaNs, infinities and
    // denormals turn up as well.
    const double anyDouble = std::bit_cast<double>(operands.Raw());
    const float anyFloat = std::bit_cast<float>(static_cast<uint32_t>(operands.Raw()));
    volatile int64_t integerIn = integer;
    volatile double doubleIn = anyDouble;
    volatile float floatIn = anyFloat;
    // Floating results are compared as bits, because == would reject equal NaNs and accept -0 for
    // +0. The narrower integer cases cut the same random integer down to 32 and 16 bits on both
    // sides.
    const struct {
      const char* name;
      bool same;
    } checks[] = {
        {"to double", std::bit_cast<uint64_t>(SoftToDouble(a)) == std::bit_cast<uint64_t>(d)},
        {"to float", std::bit_cast<uint32_t>(SoftToFloat(a)) == std::bit_cast<uint32_t>(f)},
        {"trunc", SoftToInt64(a, true) == HardStore(a, true)},
        {"round", SoftToInt64(a, false) == HardStore(a, false)},
        {"truncate", SameBits(SoftTruncate(a), Bits(__builtin_truncl(x)))},
        {"from int64", SameBits(SoftFromInt64(integer), Bits(static_cast<long double>(integerIn)))},
        {"from int32", SameBits(SoftFromInt64(static_cast<int32_t>(integer)),
                                Bits(static_cast<long double>(static_cast<int32_t>(integerIn))))},
        {"from int16", SameBits(SoftFromInt64(static_cast<int16_t>(integer)),
                                Bits(static_cast<long double>(static_cast<int16_t>(integerIn))))},
        {"from double",
         SameBits(SoftFromDouble(anyDouble), Bits(static_cast<long double>(doubleIn)))},
        {"from float", SameBits(SoftFromFloat(anyFloat), Bits(static_cast<long double>(floatIn)))},
    };
    // The limit of ten is looked at once per operand, so an operand that fails several checks can
    // carry the count past it.
    for (const auto& check : checks) {
      if (!check.same) {
        ++failures;
        ADD_FAILURE() << check.name << " " << Hex(a) << " / " << integer << " / " << anyDouble;
      }
    }
  }
}

TEST(SoftExtended, ComparisonsOrderAsTheCoprocessorDoes) {
  Operands operands(0x5EEDC0A3);
  for (int i = 0; i < kOperandCount; ++i) {
    const Soft a = operands.Next();
    // Random operands are almost never equal, so every fourth pair is a value against itself. That
    // exercises the result 0, and 2 when the value is a NaN.
    const Soft b = (i % 4 == 0) ? a : operands.Next(a.BiasedExponent());
    const volatile long double x = Hard(a), y = Hard(b);
    // All three comparisons are false only when an operand is a NaN, which leaves 2 for unordered.
    const int hard = x < y ? -1 : x > y ? 1 : x == y ? 0 : 2;
    ASSERT_EQ(SoftCompare(a, b), hard) << Hex(a) << " " << Hex(b);
  }
}

TEST(SoftExtended, OnThisMachineExtendedIsTheCoprocessorsLongDouble) {
#ifdef GLIMT_COPROCESSOR_EXTENDED
  EXPECT_EQ(sizeof(Extended), sizeof(long double));
#endif
  // The literals and pi as the compiler rounds them for the coprocessor's format.
  const struct {
    Extended literal;
    long double expected;
  } literals[] = {
      {0.1_x, 0.1L},       {0.03_x, 0.03L},
      {81.487_x, 81.487L}, {3.141592_x, 3.141592L},
      {0.3_x, 0.3L},       {1e-20_x, 1e-20L},
      {2.5e7_x, 2.5e7L},   {kExtendedPi, 3.14159265358979323846264338327950288L},
  };
  // Tenths have no exact binary form, so a literal that went through a double first would lose its
  // low bits here. Comparing the hex text shows both patterns on a failure.
  for (const auto& c : literals) EXPECT_EQ(Hex(c.literal.Bits()), Hex(Bits(c.expected)));
}

#endif  // the coprocessor's own results

// The hard cases with their results written out: ties, denormals, overflow, the coprocessor's
// NaN rules and its indefinite values.
constexpr Soft B(uint16_t se, uint64_t m) { return Soft::FromBits(se, m); }
// A value is significand * 2^(exponent - 16383 - 63) with the integer bit written out, so this is
// 2^63 * 2^-63. In the table below, exponent 0x3FBF is 64 lower and gives 2^-64, half an ulp of 1.
constexpr Soft kOne = B(0x3FFF, 0x8000000000000000ull);
// A negative quiet NaN with no further payload, the coprocessor's answer to an invalid operation.
constexpr Soft kIndefinite = B(0xFFFF, 0xC000000000000000ull);
// Denormals scale as if their exponent were 1, so this is 2^-16445.
constexpr Soft kSmallestDenormal = B(0x0000, 1);
constexpr Soft kLargest = B(0x7FFE, 0xFFFFFFFFFFFFFFFFull);
constexpr Soft kInfinity = B(0x7FFF, 0x8000000000000000ull);
// Bit 62, the quiet bit, is clear. Quieting sets it and keeps the payload, so 0x8000000000000123
// comes back as 0xC000000000000123.
constexpr Soft kSignallingNaN = B(0x7FFF, 0x8000000000000123ull);

TEST(SoftExtended, HardCasesGiveTheirBits) {
  // The expected bits can be worked out by hand. For 1 / 3 = 1.0101...b * 2^-2 the exponent is
  // 0x3FFF - 2 = 0x3FFD, and the significand AAAA... goes on with 1010... past its last bit, more
  // than half, so it rounds up to end in AB.
  const struct Case {
    const char* name;
    Soft (*op)(Soft, Soft);
    Soft a, b, expected;
  } cases[] = {
      {"1 + half an ulp ties to even (down)", SoftAdd, kOne, B(0x3FBF, 0x8000000000000000ull),
       kOne},
      {"odd + half an ulp ties to even (up)", SoftAdd, B(0x3FFF, 0x8000000000000001ull),
       B(0x3FBF, 0x8000000000000000ull), B(0x3FFF, 0x8000000000000002ull)},
      {"just over half an ulp rounds up", SoftAdd, kOne, B(0x3FBF, 0x8000000000000001ull),
       B(0x3FFF, 0x8000000000000001ull)},
      {"a carry out of the significand", SoftAdd, B(0x3FFF, 0xFFFFFFFFFFFFFFFFull),
       B(0x3FBF, 0x8000000000000000ull), B(0x4000, 0x8000000000000000ull)},
      {"1 - the next below 1, exactly", SoftSubtract, kOne, B(0x3FFE, 0xFFFFFFFFFFFFFFFFull),
       B(0x3FBF, 0x8000000000000000ull)},
      {"x - x is +0", SoftSubtract, B(0xBFFF, 0x9000000000000000ull),
       B(0xBFFF, 0x9000000000000000ull), B(0x0000, 0)},
      {"-0 + -0 is -0", SoftAdd, B(0x8000, 0), B(0x8000, 0), B(0x8000, 0)},
      {"denormals add exactly", SoftAdd, kSmallestDenormal, kSmallestDenormal, B(0x0000, 2)},
      {"the largest denormal and the smallest become normal", SoftAdd,
       B(0x0000, 0x7FFFFFFFFFFFFFFFull), kSmallestDenormal, B(0x0001, 0x8000000000000000ull)},
      {"overflow to infinity", SoftAdd, kLargest, kLargest, kInfinity},
      {"overflow of a product", SoftMultiply, kLargest, B(0x4000, 0x8000000000000000ull),
       kInfinity},
      {"a product into the denormals", SoftMultiply, B(0x0001, 0x8000000000000000ull),
       B(0x3FFE, 0x8000000000000000ull), B(0x0000, 0x4000000000000000ull)},
      {"half the smallest denormal ties to zero", SoftMultiply, kSmallestDenormal,
       B(0x3FFE, 0x8000000000000000ull), B(0x0000, 0)},
      {"three halves of it round to two", SoftMultiply, B(0x0000, 3),
       B(0x3FFE, 0x8000000000000000ull), B(0x0000, 2)},
      {"1 / 3", SoftDivide, kOne, B(0x4000, 0xC000000000000000ull),
       B(0x3FFD, 0xAAAAAAAAAAAAAAABull)},
      {"1 / denormal", SoftDivide, kOne, kSmallestDenormal, kInfinity},
      {"0 / 0 is indefinite", SoftDivide, B(0, 0), B(0x8000, 0), kIndefinite},
      {"1 / -0 is -infinity", SoftDivide, kOne, B(0x8000, 0), B(0xFFFF, 0x8000000000000000ull)},
      {"infinity - infinity is indefinite", SoftSubtract, kInfinity, kInfinity, kIndefinite},
      {"0 * infinity is indefinite", SoftMultiply, B(0, 0), kInfinity, kIndefinite},
      {"a signalling NaN comes back quiet", SoftAdd, kOne, kSignallingNaN,
       B(0x7FFF, 0xC000000000000123ull)},
      {"of two NaNs the larger significand", SoftMultiply, B(0x7FFF, 0xC000000000000001ull),
       B(0xFFFF, 0xC000000000000002ull), B(0xFFFF, 0xC000000000000002ull)},
      {"an unnormal is an invalid operand", SoftAdd, kOne, B(0x3FFF, 0x4000000000000000ull),
       kIndefinite},
  };
  for (const Case& c : cases) {
    const Soft got = c.op(c.a, c.b);
    EXPECT_TRUE(SameBits(got, c.expected)) << c.name << ": " << Hex(got);
#if defined(__x86_64__) || defined(__i386__)
    // The coprocessor is held to the same table, which checks the written-out bits themselves.
    // Whatever isn't add, subtract or multiply is taken for a division, so a new operation in the
    // table needs its own branch.
    const Soft hard = c.op == SoftAdd        ? HardAdd(c.a, c.b)
                      : c.op == SoftSubtract ? HardSub(c.a, c.b)
                      : c.op == SoftMultiply ? HardMul(c.a, c.b)
                                             : HardDiv(c.a, c.b);
    EXPECT_TRUE(SameBits(hard, c.expected)) << c.name << ": the coprocessor gives " << Hex(hard);
#endif
  }
}

TEST(SoftExtended, HardConversionsGiveTheirValues) {
  const double kDenormalDouble = std::numeric_limits<double>::denorm_min();
  // 2^-1074 is denormal as a double but normal here: 0x3BCD is 15309, and 15309 - 16383 = -1074.
  // The conversion has to shift the significand up until its integer bit is set.
  EXPECT_TRUE(SameBits(SoftFromDouble(kDenormalDouble), B(0x3BCD, 0x8000000000000000ull)));
  // The magnitude 2^63 doesn't fit in an int64_t, so a conversion that negates the signed value
  // would overflow.
  EXPECT_TRUE(SameBits(SoftFromInt64(INT64_MIN), B(0xC03E, 0x8000000000000000ull)));
  EXPECT_TRUE(SameBits(SoftFromInt64(-1), B(0xBFFF, 0x8000000000000000ull)));
  // A tie at double's last bit goes to even; halfway to double's smallest denormal is zero.
  EXPECT_EQ(SoftToDouble(B(0x3FFF, 0x8000000000000400ull)), 1.0);
  // A double drops the low 11 bits, so 0x400 is half its last place. Here the kept part ends in an
  // odd bit, 0x800, and the tie goes up to 0x1000, which is 2^-51 above 1.
  EXPECT_EQ(SoftToDouble(B(0x3FFF, 0x8000000000000C00ull)), 1.0 + 0x1p-51);
  EXPECT_EQ(SoftToDouble(B(0x3BCC, 0x8000000000000000ull)), 0.0);
  // A single bit above halfway is enough to round up, so no low bit may be lost on the way to the
  // denormal.
  EXPECT_EQ(SoftToDouble(B(0x3BCC, 0x8000000000000001ull)), kDenormalDouble);
  EXPECT_EQ(SoftToDouble(kLargest), std::numeric_limits<double>::infinity());
  // The top 24 bits are all ones and the next bit is exactly half. The tie goes up to even and
  // carries out of the significand into the next power of two.
  EXPECT_EQ(SoftToFloat(B(0x3FFF, 0xFFFFFF8000000000ull)), 2.0f);
  const struct {
    // Range is judged after rounding: 2^63 - 0.5 truncates to INT64_MAX but rounds to 2^63, which
    // doesn't fit, while its negative rounds to -2^63, which does.
    Soft value;
    int64_t truncated, rounded;
  } integers[] = {
      {B(0x3FFE, 0x8000000000000000ull), 0, 0},                              // 0.5
      {B(0xBFFF, 0xC000000000000000ull), -1, -2},                            // -1.5
      {B(0x4000, 0xA000000000000000ull), 2, 2},                              // 2.5
      {B(0x403C, 0xFFFFFFFFFFFFFFFEull), INT64_MAX / 2, INT64_MAX / 2 + 1},  // 2^62 - 0.5
      {B(0x403C, 0xFFFFFFFFFFFFFFFEull).Negated(), -(INT64_MAX / 2), -(INT64_MAX / 2) - 1},
      {B(0x403D, 0xFFFFFFFFFFFFFFFFull), INT64_MAX, kIntegerIndefinite},  // 2^63 - 0.5
      {B(0xC03D, 0xFFFFFFFFFFFFFFFFull), -INT64_MAX, INT64_MIN},
      {B(0x403E, 0x8000000000000000ull), kIntegerIndefinite, kIntegerIndefinite},  // 2^63
      {B(0xC03E, 0x8000000000000000ull), INT64_MIN, INT64_MIN},                    // -2^63
      {kInfinity, kIntegerIndefinite, kIntegerIndefinite},
      {kIndefinite, kIntegerIndefinite, kIntegerIndefinite},
      {kSmallestDenormal, 0, 0},
  };
  for (const auto& c : integers) {
    EXPECT_EQ(SoftToInt64(c.value, true), c.truncated) << Hex(c.value);
    EXPECT_EQ(SoftToInt64(c.value, false), c.rounded) << Hex(c.value);
  }
  EXPECT_TRUE(
      SameBits(SoftSquareRoot(B(0x4000, 0x8000000000000000ull)), B(0x3FFF, 0xB504F333F9DE6484ull)));
  // The root of -0 keeps its sign and is not an invalid operation; the root of -1 on the next line
  // is.
  EXPECT_TRUE(SameBits(SoftSquareRoot(B(0x8000, 0)), B(0x8000, 0)));
  EXPECT_TRUE(SameBits(SoftSquareRoot(B(0xBFFF, 0x8000000000000000ull)), kIndefinite));
}

// The type the program uses, whichever form it has here: literals and operators give the
// software form's bits.
TEST(SoftExtended, ExtendedAgreesWithTheSoftwareForm) {
  EXPECT_TRUE(SameBits((1_x / 3).Bits(), SoftDivide(kOne, B(0x4000, 0xC000000000000000ull))));
  // The literal and the quotient are the same real number rounded once to 64 bits, so they must
  // agree to the last bit.
  EXPECT_TRUE(SameBits((0.1_x).Bits(), SoftDivide(kOne, SoftFromInt64(10))));
  EXPECT_TRUE(SameBits(Sqrt(Extended(2)).Bits(), B(0x3FFF, 0xB504F333F9DE6484ull)));
  EXPECT_EQ(Trunc64(Extended(-2.5)), -2);
  // Ties go to the even integer: -2.5 gives -2, where rounding away from zero would give -3, and
  // 3.5 gives 4.
  EXPECT_EQ(Round64(Extended(-2.5)), -2);
  EXPECT_EQ(Round64(Extended(3.5f)), 4);
  EXPECT_TRUE(Extended(1) < 1.5);
  // A NaN is unequal even to itself, so == can't be a plain comparison of the bits.
  EXPECT_FALSE(Extended::FromBits(0x7FFF, 0xC000000000000000ull) ==
               Extended::FromBits(0x7FFF, 0xC000000000000000ull));
}

}  // namespace

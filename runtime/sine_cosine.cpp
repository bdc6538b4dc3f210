// Sine and cosine: the argument reduced to a quarter turn by exact multiplication with the
// bits of 2/pi, then the series for sin y / y or (1 - cos y) / y^2 in 128-bit fixed point, and
// one rounding to the format at the end.
#include "runtime/sine_cosine.h"

#include <array>
#include <bit>
#include <cstdint>

#include "runtime/soft_extended.h"
#include "runtime/two_over_pi.h"

namespace {

using Wide = soft_extended_detail::Wide;

// The upper 128 bits of a 256-bit product (truncated).
Wide MultiplyHigh(Wide a, Wide b) {
  const uint64_t a0 = static_cast<uint64_t>(a), a1 = static_cast<uint64_t>(a >> 64);
  const uint64_t b0 = static_cast<uint64_t>(b), b1 = static_cast<uint64_t>(b >> 64);
  const Wide p00 = Wide{a0} * b0, p01 = Wide{a0} * b1, p10 = Wide{a1} * b0, p11 = Wide{a1} * b1;
  const Wide middle = (p00 >> 64) + static_cast<uint64_t>(p01) + static_cast<uint64_t>(p10);
  return p11 + (p01 >> 64) + (p10 >> 64) + (middle >> 64);
}

// Pi/2 with 127 bits after the point.
constexpr Wide kHalfPi = (Wide{0xC90FDAA22168C234ull} << 64) | 0xC4C6628B80DC1CD1ull;

// The series' coefficients as fractions of 2^128: 1/k! for k = 2..34 (34! still fits).
constexpr std::array<Wide, 35> InverseFactorials() {
  std::array<Wide, 35> inverse{};
  Wide factorial = 1;
  for (int k = 1; k < 35; ++k) {
    factorial *= static_cast<unsigned>(k);
    // (2^128 - 1) / k! is 2^128 / k! rounded down wherever k! is not a power of two.
    inverse[k] = k == 2 ? Wide{1} << 127 : ~Wide{0} / factorial;
  }
  return inverse;
}
constexpr std::array<Wide, 35> kInverseFactorial = InverseFactorials();
constexpr int kTerms = 16;

// 64 bits of 2/pi starting at bit `position` after the point (bit 1 is the first).
uint64_t TwoOverPiBits(int32_t position) {
  const int32_t word = (position - 1) / 64, shift = (position - 1) % 64;
  if (shift == 0) return kTwoOverPiBits[word];
  return (kTwoOverPiBits[word] << shift) | (kTwoOverPiBits[word + 1] >> (64 - shift));
}

// Bit `index` of a 384-bit number held most significant word first (bit 0 is the lowest).
uint32_t BitAt(const uint64_t (&words)[6], int32_t index) {
  if (index >= 384) return 0;
  return static_cast<uint32_t>(words[5 - index / 64] >> (index % 64)) & 1;
}

// A 384-bit number shifted up by `bits`, the bits above the top dropped.
void ShiftLeft(uint64_t (&words)[6], int32_t bits) {
  const int32_t wordShift = bits / 64, bitShift = bits % 64;
  for (int i = 0; i < 6; ++i) {
    const uint64_t high = i + wordShift < 6 ? words[i + wordShift] : 0;
    const uint64_t low = i + wordShift + 1 < 6 ? words[i + wordShift + 1] : 0;
    words[i] = bitShift == 0 ? high : (high << bitShift) | (low >> (64 - bitShift));
  }
}

// A positive real below 1 as a normalized 128-bit significand: value = significand * 2^-scale.
struct Reduced {
  Wide significand;
  int32_t scale;
  bool negative;      // the reduced argument lies below the quarter turn's multiple
  uint32_t quadrant;  // the multiple of pi/2, modulo 4
};

// |x| = m * 2^e as q * pi/2 + y with |y| <= pi/4: x * 2/pi computed exactly over a window of
// 320 bits of 2/pi (the bits before it only add multiples of 4; those after it less than
// 2^-250), its fraction taken to the nearer integer, times pi/2.
Reduced ReduceQuarterTurns(uint64_t m, int32_t e) {
  const int32_t first = e - 1 > 1 ? e - 1 : 1;
  uint64_t window[5];
  for (int i = 0; i < 5; ++i) window[i] = TwoOverPiBits(first + 64 * i);
  // product = m * window, six words, most significant first.
  uint64_t product[6] = {};
  Wide carry = 0;
  for (int i = 4; i >= 0; --i) {
    const Wide p = Wide{m} * window[i] + carry;
    product[i + 1] = static_cast<uint64_t>(p);
    carry = p >> 64;
  }
  product[0] = static_cast<uint64_t>(carry);
  // x * 2/pi = product * 2^-point, modulo 4.
  const int32_t point = first + 319 - e;
  uint32_t quadrant = 0;
  int32_t extra = 0;  // further halvings below the 384 bits
  if (point < 384) {
    // The two integer bits just above the point; then the fraction moved up to fill 384 bits.
    quadrant = BitAt(product, point) | BitAt(product, point + 1) << 1;
    ShiftLeft(product, 384 - point);
  } else {
    extra = point - 384;
  }
  bool negative = false;
  if (extra == 0 && (product[0] >> 63)) {
    // A fraction of a half or more: the next multiple is nearer, and y lies below it.
    negative = true;
    ++quadrant;
    uint64_t borrow = 0;
    for (int i = 5; i >= 0; --i) {
      const uint64_t word = product[i];
      product[i] = 0 - word - borrow;
      borrow = (word != 0 || borrow != 0) ? 1 : 0;
    }
  }
  // The fraction's leading 128 bits (it is never zero: no nonzero real is a multiple of pi/2).
  int word = 0;
  while (word < 6 && product[word] == 0) ++word;
  const int lead = std::countl_zero(product[word]);
  auto at = [&](int i) { return i < 6 ? product[i] : uint64_t{0}; };
  auto shifted = [&](int i) {
    return lead == 0 ? at(i) : (at(i) << lead) | (at(i + 1) >> (64 - lead));
  };
  const Wide fraction = (Wide{shifted(word)} << 64) | shifted(word + 1);
  const int32_t fractionScale = 128 + 64 * word + lead + extra;
  // y = fraction * pi/2: the product has 254 or 255 bits; keep it normalized.
  Wide y = MultiplyHigh(fraction, kHalfPi);
  int32_t scale = fractionScale + 127 - 128;
  if (!(y >> 127)) {
    y <<= 1;
    ++scale;
  }
  return {y, scale, negative, quadrant & 3};
}

// y^2 as a fraction of 2^128 (y < 1).
Wide SquareFraction(const Reduced& y) {
  const Wide square =
      MultiplyHigh(y.significand, y.significand);  // y^2 = square * 2^(128 - 2 scale)
  const int32_t shift = 2 * y.scale - 256;
  return shift >= 128 ? 0 : square >> shift;
}

// sin y = y - y * z * (1/3! - z (1/5! - z (1/7! - ...))), z = y^2; the result's significand
// and scale as the reduced argument's.
Wide SineSignificand(const Reduced& y) {
  const Wide z = SquareFraction(y);
  Wide series = kInverseFactorial[2 * kTerms + 1];
  for (int n = kTerms - 1; n >= 1; --n)
    series = kInverseFactorial[2 * n + 1] - MultiplyHigh(z, series);
  return y.significand - MultiplyHigh(y.significand, MultiplyHigh(z, series));
}

// cos y = 1 - z * (1/2! - z (1/4! - z (1/6! - ...))), as a fraction of 2^127.
Wide CosineSignificand(const Reduced& y) {
  const Wide z = SquareFraction(y);
  Wide series = kInverseFactorial[2 * kTerms];
  for (int n = kTerms - 1; n >= 1; --n) series = kInverseFactorial[2 * n] - MultiplyHigh(z, series);
  return (Wide{1} << 127) - (MultiplyHigh(z, series) >> 1);
}

// The value the significand stands for, rounded once; its bits beyond the 128 are never all
// zero, which the sticky bit says.
SoftExtended Rounded(bool negative, Wide significand, int32_t scale) {
  return soft_extended_detail::RoundAndPack(negative, SoftExtended::kBias + 127 - scale,
                                            significand | 1);
}

// sin(|x|) with the quadrant moved on by `turn` quarter turns (1 for the cosine).
SoftExtended SineOfQuadrant(SoftExtended magnitude, uint32_t turn) {
  const int32_t e = magnitude.BiasedExponent() - SoftExtended::kBias - 63;
  Reduced y = ReduceQuarterTurns(magnitude.significand, e);
  const uint32_t quadrant = (y.quadrant + turn) & 3;
  // sin(q pi/2 + y): sin y, cos y, -sin y, -cos y.
  const bool negative = quadrant >= 2;
  if (quadrant % 2 == 0) return Rounded(negative != y.negative, SineSignificand(y), y.scale);
  return Rounded(negative, CosineSignificand(y), 127);
}

// Below 2^-32 in magnitude, sin x rounds to x and cos x to 1: x^2/6 and x^2/2 are less than
// half a unit in the last place.
constexpr int kTinyExponent = SoftExtended::kBias - 32;

SoftExtended InvalidOrNaN(SoftExtended x) {
  if (x.IsNaN())
    return SoftExtended::FromBits(x.signExponent, x.significand | SoftExtended::kQuietBit);
  return SoftExtended::Indefinite();
}

}  // namespace

Extended Sin(Extended x) {
  const SoftExtended s = x.Bits();
  if (s.IsNaN() || s.IsInfinity() || s.IsUnsupported()) {
    const SoftExtended r = InvalidOrNaN(s);
    return Extended::FromBits(r.signExponent, r.significand);
  }
  if (s.BiasedExponent() < kTinyExponent) return x;
  const SoftExtended r = SineOfQuadrant(s.Magnitude(), 0);
  return s.Negative() ? -Extended::FromBits(r.signExponent, r.significand)
                      : Extended::FromBits(r.signExponent, r.significand);
}

Extended Cos(Extended x) {
  const SoftExtended s = x.Bits();
  if (s.IsNaN() || s.IsInfinity() || s.IsUnsupported()) {
    const SoftExtended r = InvalidOrNaN(s);
    return Extended::FromBits(r.signExponent, r.significand);
  }
  if (s.BiasedExponent() < kTinyExponent) return 1;
  const SoftExtended r = SineOfQuadrant(s.Magnitude(), 1);
  return Extended::FromBits(r.signExponent, r.significand);
}

// The coprocessor's extended real in software: 64-bit significand with its explicit integer
// bit, 15-bit exponent, round to nearest even, gradual underflow, and the coprocessor's NaN
// rules. Every operation gives the bits the coprocessor gives; Extended uses it where the
// processor has no such format. Unnormals and pseudo-infinities are taken as invalid
// operands; nothing here makes them.
#pragma once

#include <bit>
#include <cstdint>

class SoftExtended {
 public:
  uint64_t significand = 0;   // the integer bit is bit 63
  uint16_t signExponent = 0;  // sign in bit 15, biased exponent below it

  static constexpr int kBias = 16383;
  static constexpr uint16_t kMaxExponent = 0x7FFF;
  static constexpr uint64_t kIntegerBit = 0x8000000000000000ull;
  static constexpr uint64_t kQuietBit = 0x4000000000000000ull;

  static constexpr SoftExtended FromBits(uint16_t signExponent, uint64_t significand) {
    SoftExtended r;
    r.signExponent = signExponent;
    r.significand = significand;
    return r;
  }
  // The value the coprocessor gives for an invalid operation ("real indefinite").
  static constexpr SoftExtended Indefinite() { return FromBits(0xFFFF, 0xC000000000000000ull); }
  static constexpr SoftExtended Infinity(bool negative) {
    return FromBits(static_cast<uint16_t>((negative ? 0x8000 : 0) | kMaxExponent), kIntegerBit);
  }
  static constexpr SoftExtended Zero(bool negative) { return FromBits(negative ? 0x8000 : 0, 0); }

  constexpr bool Negative() const { return (signExponent & 0x8000) != 0; }
  constexpr int BiasedExponent() const { return signExponent & kMaxExponent; }
  constexpr bool IsNaN() const {
    return BiasedExponent() == kMaxExponent && (significand << 1) != 0;
  }
  constexpr bool IsInfinity() const {
    return BiasedExponent() == kMaxExponent && significand == kIntegerBit;
  }
  constexpr bool IsZero() const { return BiasedExponent() == 0 && significand == 0; }
  // An encoding the coprocessor refuses as an operand: an unnormal (exponent set, integer bit
  // clear) or a pseudo-infinity or pseudo-NaN.
  constexpr bool IsUnsupported() const {
    return BiasedExponent() != 0 && (significand & kIntegerBit) == 0;
  }
  constexpr SoftExtended Negated() const {
    return FromBits(static_cast<uint16_t>(signExponent ^ 0x8000), significand);
  }
  constexpr SoftExtended Magnitude() const {
    return FromBits(static_cast<uint16_t>(signExponent & kMaxExponent), significand);
  }
};

namespace soft_extended_detail {

// 128-bit integers, which g++ and clang have on every machine the program is built for.
__extension__ typedef unsigned __int128 Wide;

// Shifts and the 64 x 64-bit product written on the two 64-bit halves: WebAssembly has no
// 128-bit shift or high product, and the library calls that stand in for them cost more than
// the operations themselves. `shift` is in [0, 128).
constexpr Wide ShiftLeft(Wide value, int shift) {
  const uint64_t high = static_cast<uint64_t>(value >> 64), low = static_cast<uint64_t>(value);
  if (shift == 0) return value;
  if (shift >= 64) return Wide{low << (shift - 64)} << 64;
  return Wide{high << shift | low >> (64 - shift)} << 64 | (low << shift);
}
constexpr Wide ShiftRight(Wide value, int shift) {
  const uint64_t high = static_cast<uint64_t>(value >> 64), low = static_cast<uint64_t>(value);
  if (shift == 0) return value;
  if (shift >= 64) return Wide{high >> (shift - 64)};
  return Wide{high >> shift} << 64 | (low >> shift | high << (64 - shift));
}
constexpr Wide MultiplyWide(uint64_t a, uint64_t b) {
  const uint64_t aLow = static_cast<uint32_t>(a), aHigh = a >> 32;
  const uint64_t bLow = static_cast<uint32_t>(b), bHigh = b >> 32;
  const uint64_t lowLow = aLow * bLow, lowHigh = aLow * bHigh;
  const uint64_t highLow = aHigh * bLow, highHigh = aHigh * bHigh;
  // The middle column's three 32-bit parts, whose sum carries into the upper half.
  const uint64_t middle = (lowLow >> 32) + static_cast<uint32_t>(lowHigh) +
                          static_cast<uint32_t>(highLow);
  const uint64_t low = middle << 32 | static_cast<uint32_t>(lowLow);
  const uint64_t high = highHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32);
  return Wide{high} << 64 | low;
}

// std::bit_cast, which not every standard library here has yet (Emscripten's).
template <typename To, typename From>
constexpr To BitCast(const From& from) {
  return __builtin_bit_cast(To, from);
}

// A finite nonzero operand as significand and exponent: value = significand * 2^(exponent -
// bias - 63). Denormals (and pseudo-denormals) take the smallest exponent, 1.
struct Unpacked {
  bool negative;
  int32_t exponent;
  uint64_t significand;
};
constexpr Unpacked Unpack(SoftExtended a) {
  const int32_t e = a.BiasedExponent();
  return {a.Negative(), e == 0 ? 1 : e, a.significand};
}

// value = significand * 2^(exponent - bias - 127), significand not yet normalized, sticky bits
// already folded into its lowest bit. One rounding to 64 bits, to nearest even, with gradual
// underflow and overflow to infinity. Inlined into each operation, as AddMagnitudes is:
// WebAssembly would pass the 128-bit significand through memory.
[[gnu::always_inline]] constexpr SoftExtended RoundAndPack(bool negative, int32_t exponent,
                                                          Wide significand) {
  const uint16_t sign = negative ? 0x8000 : 0;
  if (significand == 0) return SoftExtended::Zero(negative);
  const uint64_t top = static_cast<uint64_t>(significand >> 64);
  const int lead =
      top != 0 ? std::countl_zero(top) : 64 + std::countl_zero(static_cast<uint64_t>(significand));
  significand = ShiftLeft(significand, lead);
  exponent -= lead;
  if (exponent < 1) {
    // Below the normal range: shift down to the denormal's fixed exponent, keeping a sticky bit.
    const int shift = 1 - exponent;
    if (shift >= 128) {
      significand = 1;
    } else {
      const bool lost = ShiftLeft(significand, 128 - shift) != 0;
      significand = ShiftRight(significand, shift) | (lost ? 1 : 0);
    }
    exponent = 0;
  }
  uint64_t high = static_cast<uint64_t>(significand >> 64);
  const uint64_t low = static_cast<uint64_t>(significand);
  const uint64_t half = 0x8000000000000000ull;
  if (low > half || (low == half && (high & 1))) {
    ++high;  // may carry out of bit 63: the significand becomes 1.000... one exponent up
    if (high == 0) {
      high = SoftExtended::kIntegerBit;
      ++exponent;
    }
  }
  // A denormal rounded up into the integer bit becomes the smallest normal.
  if (exponent == 0 && (high & SoftExtended::kIntegerBit)) exponent = 1;
  if (exponent >= SoftExtended::kMaxExponent) return SoftExtended::Infinity(negative);
  return SoftExtended::FromBits(static_cast<uint16_t>(sign | exponent), high);
}

constexpr SoftExtended Quieted(SoftExtended a) {
  return SoftExtended::FromBits(a.signExponent, a.significand | SoftExtended::kQuietBit);
}

// The NaN an operation on one or two NaNs gives: the NaN operand, quieted; of two, the one with
// the larger significand (the first on a tie).
constexpr SoftExtended PropagateNaN(SoftExtended a, SoftExtended b) {
  if (!a.IsNaN()) return Quieted(b);
  if (!b.IsNaN()) return Quieted(a);
  const uint64_t ma = a.significand | SoftExtended::kQuietBit;
  const uint64_t mb = b.significand | SoftExtended::kQuietBit;
  if (ma == mb) return Quieted(a.Negative() ? b : a);
  return Quieted(ma > mb ? a : b);
}

constexpr Wide ShiftRightSticky(Wide value, int32_t shift) {
  if (shift <= 0) return value;
  if (shift >= 128) return value != 0 ? 1 : 0;
  const bool lost = ShiftLeft(value, 128 - shift) != 0;
  return ShiftRight(value, shift) | (lost ? 1 : 0);
}

[[gnu::always_inline]] constexpr SoftExtended AddMagnitudes(Unpacked a, Unpacked b,
                                                          bool subtract) {
  // The larger exponent first; both significands a bit below the top of 128 bits, so the
  // sum's carry has room and the smaller operand keeps 63 bits below its last one.
  if (a.exponent < b.exponent || (a.exponent == b.exponent && a.significand < b.significand)) {
    const Unpacked t = a;
    a = b;
    b = t;
    if (subtract) a.negative = !a.negative;
  }
  const Wide x = Wide{a.significand} << 63;
  const Wide y = ShiftRightSticky(Wide{b.significand} << 63, a.exponent - b.exponent);
  if (subtract) {
    // An exact zero difference is +0 under round to nearest.
    if (x == y) return SoftExtended::Zero(false);
    return RoundAndPack(a.negative, a.exponent + 1, x - y);
  }
  return RoundAndPack(a.negative, a.exponent + 1, x + y);
}

}  // namespace soft_extended_detail

constexpr SoftExtended SoftAdd(SoftExtended a, SoftExtended b) {
  using namespace soft_extended_detail;
  if (a.IsUnsupported() || b.IsUnsupported()) return SoftExtended::Indefinite();
  if (a.IsNaN() || b.IsNaN()) return PropagateNaN(a, b);
  if (a.IsInfinity() || b.IsInfinity()) {
    if (a.IsInfinity() && b.IsInfinity() && a.Negative() != b.Negative()) {
      return SoftExtended::Indefinite();
    }
    return a.IsInfinity() ? a : b;
  }
  if (a.IsZero() && b.IsZero()) return SoftExtended::Zero(a.Negative() && b.Negative());
  if (a.IsZero()) return b;
  if (b.IsZero()) return a;
  const Unpacked ua = Unpack(a), ub = Unpack(b);
  Unpacked magB = ub;
  magB.negative = ua.negative;
  return AddMagnitudes(ua, magB, ua.negative != ub.negative);
}

constexpr SoftExtended SoftSubtract(SoftExtended a, SoftExtended b) {
  // a - b is a + (-b), NaN operands included: the coprocessor keeps a NaN's sign as it was.
  if (b.IsNaN()) return SoftAdd(a, b);
  return SoftAdd(a, b.Negated());
}

constexpr SoftExtended SoftMultiply(SoftExtended a, SoftExtended b) {
  using namespace soft_extended_detail;
  if (a.IsUnsupported() || b.IsUnsupported()) return SoftExtended::Indefinite();
  if (a.IsNaN() || b.IsNaN()) return PropagateNaN(a, b);
  const bool negative = a.Negative() != b.Negative();
  if (a.IsInfinity() || b.IsInfinity()) {
    if (a.IsZero() || b.IsZero()) return SoftExtended::Indefinite();
    return SoftExtended::Infinity(negative);
  }
  if (a.IsZero() || b.IsZero()) return SoftExtended::Zero(negative);
  const Unpacked ua = Unpack(a), ub = Unpack(b);
  const Wide product = MultiplyWide(ua.significand, ub.significand);
  return RoundAndPack(negative, ua.exponent + ub.exponent - SoftExtended::kBias + 1, product);
}

constexpr SoftExtended SoftDivide(SoftExtended a, SoftExtended b) {
  using namespace soft_extended_detail;
  if (a.IsUnsupported() || b.IsUnsupported()) return SoftExtended::Indefinite();
  if (a.IsNaN() || b.IsNaN()) return PropagateNaN(a, b);
  const bool negative = a.Negative() != b.Negative();
  if (a.IsInfinity()) {
    return b.IsInfinity() ? SoftExtended::Indefinite() : SoftExtended::Infinity(negative);
  }
  if (b.IsInfinity()) return SoftExtended::Zero(negative);
  if (b.IsZero()) {
    return a.IsZero() ? SoftExtended::Indefinite() : SoftExtended::Infinity(negative);
  }
  if (a.IsZero()) return SoftExtended::Zero(negative);
  Unpacked ua = Unpack(a), ub = Unpack(b);
  // Denormal operands normalized first, so the quotient has its 64 bits and more.
  auto normalize = [](Unpacked& u) {
    const int lead = std::countl_zero(u.significand);
    u.significand <<= lead;
    u.exponent -= lead;
  };
  normalize(ua);
  normalize(ub);
  // Two long divisions give 128 quotient bits of (a << 63) / b; the remainder is the sticky bit.
  const Wide numerator = Wide{ua.significand} << 63;
  const uint64_t upper = static_cast<uint64_t>(numerator / ub.significand);
  const Wide rest = (numerator % ub.significand) << 64;
  const uint64_t lower = static_cast<uint64_t>(rest / ub.significand);
  const bool inexact = rest % ub.significand != 0;
  const Wide quotient = (Wide{upper} << 64 | lower) | (inexact ? 1 : 0);
  return RoundAndPack(negative, ua.exponent - ub.exponent + SoftExtended::kBias, quotient);
}

constexpr SoftExtended SoftSquareRoot(SoftExtended a) {
  using namespace soft_extended_detail;
  if (a.IsUnsupported()) return SoftExtended::Indefinite();
  if (a.IsNaN()) return Quieted(a);
  if (a.IsZero()) return a;
  if (a.Negative()) return SoftExtended::Indefinite();
  if (a.IsInfinity()) return a;
  Unpacked u = Unpack(a);
  const int lead = std::countl_zero(u.significand);
  u.significand <<= lead;
  u.exponent -= lead;
  // value = s * 2^(e - bias - 63); the radicand n = s << shift in [2^126, 2^128) with an even
  // power of two left over, so the root is a 64-bit integer r with one power of two beside it.
  const int32_t power = u.exponent - SoftExtended::kBias - 63;
  const int shift = (power - 63) % 2 == 0 ? 63 : 64;
  const Wide n = Wide{u.significand} << shift;
  // Digit by digit: 64 bits of the integer root, and the remainder n - r^2.
  Wide remainder = 0, root = 0;
  for (int i = 126; i >= 0; i -= 2) {
    remainder = (remainder << 2) | ((n >> i) & 3);
    const Wide trial = (root << 2) | 1;
    root <<= 1;
    if (remainder >= trial) {
      remainder -= trial;
      root |= 1;
    }
  }
  // The root is never exactly halfway: round up when n - r^2 > r, and the rest is sticky.
  Wide scaled = root << 64;
  if (remainder > root) {
    scaled |= (Wide{1} << 63) | 1;
  } else if (remainder != 0) {
    scaled |= 1;
  }
  const int32_t half = (power - shift) / 2;
  return RoundAndPack(false, half + SoftExtended::kBias + 63, scaled);
}

// The ordering of two reals: -1, 0 or 1, or 2 when either is a NaN.
constexpr int SoftCompare(SoftExtended a, SoftExtended b) {
  if (a.IsNaN() || b.IsNaN() || a.IsUnsupported() || b.IsUnsupported()) return 2;
  if (a.IsZero() && b.IsZero()) return 0;
  // The encoding orders magnitudes (denormals below normals); the sign flips it.
  auto key = [](SoftExtended v) {
    return (static_cast<soft_extended_detail::Wide>(v.BiasedExponent()) << 64) | v.significand;
  };
  const auto ka = key(a), kb = key(b);
  if (a.Negative() != b.Negative()) return a.Negative() ? -1 : 1;
  if (ka == kb) return 0;
  const bool less = a.Negative() ? ka > kb : ka < kb;
  return less ? -1 : 1;
}

constexpr SoftExtended SoftFromInt64(int64_t value) {
  using namespace soft_extended_detail;
  if (value == 0) return SoftExtended::Zero(false);
  const bool negative = value < 0;
  const uint64_t magnitude =
      negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  return RoundAndPack(negative, SoftExtended::kBias + 63 + 64, Wide{magnitude});
}

constexpr SoftExtended SoftFromUint64(uint64_t value) {
  using namespace soft_extended_detail;
  if (value == 0) return SoftExtended::Zero(false);
  return RoundAndPack(false, SoftExtended::kBias + 63 + 64, Wide{value});
}

namespace soft_extended_detail {

// A binary interchange format (float, double) widened: exact, denormals made normal, a
// signalling NaN quieted.
constexpr SoftExtended Widen(uint64_t bits, int fractionBits, int exponentBits) {
  const bool negative = (bits >> (fractionBits + exponentBits)) & 1;
  const int32_t maxExponent = (1 << exponentBits) - 1;
  const int32_t bias = maxExponent >> 1;
  const int32_t e = static_cast<int32_t>((bits >> fractionBits) & maxExponent);
  const uint64_t fraction = bits & ((uint64_t{1} << fractionBits) - 1);
  const uint16_t sign = negative ? 0x8000 : 0;
  if (e == maxExponent) {
    if (fraction == 0) return SoftExtended::Infinity(negative);
    return SoftExtended::FromBits(
        sign | SoftExtended::kMaxExponent,
        SoftExtended::kIntegerBit | SoftExtended::kQuietBit | (fraction << (63 - fractionBits)));
  }
  if (e == 0 && fraction == 0) return SoftExtended::Zero(negative);
  // A normal number: its hidden bit made the integer bit, exact.
  if (e != 0) {
    return SoftExtended::FromBits(static_cast<uint16_t>(sign | (e - bias + SoftExtended::kBias)),
                                  SoftExtended::kIntegerBit | fraction << (63 - fractionBits));
  }
  // value = fraction' * 2^(e' - bias - fractionBits) with the hidden bit restored.
  const uint64_t full = e == 0 ? fraction : fraction | (uint64_t{1} << fractionBits);
  const int32_t power = (e == 0 ? 1 : e) - bias - fractionBits;
  return RoundAndPack(negative, power + SoftExtended::kBias + 127, Wide{full});
}

// Rounded once to a binary interchange format, to nearest even, with its denormals and its
// overflow to infinity; a NaN keeps its sign and its upper significand bits, quieted.
constexpr uint64_t Narrow(SoftExtended a, int fractionBits, int exponentBits) {
  const int32_t maxExponent = (1 << exponentBits) - 1;
  const int32_t bias = maxExponent >> 1;
  const uint64_t sign = uint64_t{a.Negative()} << (fractionBits + exponentBits);
  const uint64_t infinity = sign | (uint64_t(maxExponent) << fractionBits);
  if (a.IsUnsupported()) {
    return (uint64_t{1} << (fractionBits + exponentBits)) | infinity |
           (uint64_t{1} << (fractionBits - 1));
  }
  if (a.IsNaN()) {
    return infinity | (uint64_t{1} << (fractionBits - 1)) |
           ((a.significand << 1) >> (64 - fractionBits));
  }
  if (a.IsInfinity()) return infinity;
  if (a.IsZero()) return sign;
  Unpacked u = Unpack(a);
  const int lead = std::countl_zero(u.significand);
  u.significand <<= lead;
  u.exponent -= lead;
  // Target exponent of the leading bit; below the normal range the significand is shifted so
  // that it sits at the denormal's fixed exponent.
  int32_t e = u.exponent - SoftExtended::kBias + bias;
  if (e >= maxExponent) return infinity;
  int shift = 63 - fractionBits;  // bits dropped from the 64-bit significand
  if (e < 1) {
    shift += 1 - e;
    e = 0;
  }
  uint64_t kept, dropped, half;
  if (shift >= 64) {
    kept = 0;
    // Everything drops: the significand is at most half only at exactly shift 64.
    dropped = shift == 64 ? u.significand : 1;
    half = shift == 64 ? 0x8000000000000000ull : 2;
  } else {
    kept = u.significand >> shift;
    dropped = u.significand & ((uint64_t{1} << shift) - 1);
    half = uint64_t{1} << (shift - 1);
  }
  if (dropped > half || (dropped == half && (kept & 1))) ++kept;
  // kept holds the hidden bit for normals; a carry into the next bit is one exponent up, and a
  // denormal that reaches the hidden bit is the smallest normal: both fall out of adding the
  // exponent field to the significand with its hidden bit.
  const uint64_t hidden = uint64_t{1} << fractionBits;
  uint64_t bits;
  if (e == 0) {
    bits = kept;  // a carry into the hidden bit is exponent field 1
  } else {
    bits = (uint64_t(e) << fractionBits) + (kept - hidden);
  }
  if ((bits >> fractionBits) >= uint64_t(maxExponent)) return infinity;
  return sign | bits;
}

}  // namespace soft_extended_detail

constexpr SoftExtended SoftFromDouble(double value) {
  return soft_extended_detail::Widen(soft_extended_detail::BitCast<uint64_t>(value), 52, 11);
}
constexpr SoftExtended SoftFromFloat(float value) {
  return soft_extended_detail::Widen(soft_extended_detail::BitCast<uint32_t>(value), 23, 8);
}
constexpr double SoftToDouble(SoftExtended a) {
  return soft_extended_detail::BitCast<double>(soft_extended_detail::Narrow(a, 52, 11));
}
constexpr float SoftToFloat(SoftExtended a) {
  return soft_extended_detail::BitCast<float>(
      static_cast<uint32_t>(soft_extended_detail::Narrow(a, 23, 8)));
}

// The integer the coprocessor stores for what does not fit 64 bits (NaN, infinity, or a
// magnitude of 2^63 and more once rounded): the "integer indefinite" 8000...0h.
constexpr int64_t kIntegerIndefinite = INT64_MIN;

// To a 64-bit integer, toward zero (truncate) or to nearest even.
constexpr int64_t SoftToInt64(SoftExtended a, bool truncate) {
  if (a.IsNaN() || a.IsInfinity() || a.IsUnsupported()) return kIntegerIndefinite;
  if (a.IsZero()) return 0;
  const soft_extended_detail::Unpacked u = soft_extended_detail::Unpack(a);
  // value = significand * 2^power
  const int32_t power = u.exponent - SoftExtended::kBias - 63;
  if (power >= 1) return kIntegerIndefinite;  // at least 2^64 (or a normal 2^63 times two)
  uint64_t whole;
  if (power == 0) {
    whole = u.significand;
  } else if (power <= -65) {
    whole = 0;  // below a half: zero either way
  } else {
    const int shift = -power;
    whole = shift == 64 ? 0 : u.significand >> shift;
    if (!truncate) {
      const uint64_t dropped =
          shift == 64 ? u.significand : u.significand & ((uint64_t{1} << shift) - 1);
      const uint64_t half = uint64_t{1} << (shift - 1);
      if (dropped > half || (dropped == half && (whole & 1))) ++whole;
    }
  }
  if (u.negative) {
    if (whole > 0x8000000000000000ull) return kIntegerIndefinite;
    return static_cast<int64_t>(0 - whole);
  }
  if (whole > 0x7FFFFFFFFFFFFFFFull) return kIntegerIndefinite;
  return static_cast<int64_t>(whole);
}

// Toward zero, as a real: the fraction bits cleared.
constexpr SoftExtended SoftTruncate(SoftExtended a) {
  if (a.IsNaN()) return soft_extended_detail::Quieted(a);
  if (a.IsUnsupported()) return SoftExtended::Indefinite();
  if (a.IsInfinity() || a.IsZero()) return a;
  const int32_t power = a.BiasedExponent() - SoftExtended::kBias - 63;
  if (power >= 0) return a;
  if (power <= -64) return SoftExtended::Zero(a.Negative());
  return SoftExtended::FromBits(a.signExponent, a.significand & ~((uint64_t{1} << -power) - 1));
}

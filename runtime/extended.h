// Extended: the reals the program computes in, the coprocessor's extended format on every
// machine (64-bit significand, 15-bit exponent, round to nearest even). On x86 it is the
// coprocessor's own long double; elsewhere, or built with GLIMT_SOFT_EXTENDED, the software
// form gives the same bits. Sines, cosines and roots over it are in runtime/real_functions.h.
//
// Literals are written with the _x suffix (0.1_x): the decimal rounded once to the format,
// which a long double literal is not where long double is wider. Converting a long double is
// refused for that reason; ints, floats and doubles convert exactly.
#pragma once

#include <bit>
#include <compare>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <limits>

#include "runtime/soft_extended.h"

#if !defined(GLIMT_SOFT_EXTENDED) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define GLIMT_COPROCESSOR_EXTENDED 1
static_assert(std::numeric_limits<long double>::digits == 64, "long double is the x87 format");
#endif

class Extended {
 public:
  constexpr Extended() = default;
  template <std::integral I>
  constexpr Extended(I value) : v_(FromInteger(value)) {}
  constexpr Extended(float value) : v_(FromFloat(value)) {}
  constexpr Extended(double value) : v_(FromDouble(value)) {}
  // A long double may hold more bits than the format: write literals as 0.1_x.
  Extended(long double) = delete;

  // The encoding: sign and biased exponent, and the significand with its integer bit.
  static constexpr Extended FromBits(uint16_t signExponent, uint64_t significand) {
    return Wrap(FromSoft(SoftExtended::FromBits(signExponent, significand)));
  }
  constexpr SoftExtended Bits() const { return ToSoft(v_); }

  explicit constexpr operator double() const { return ToDouble(v_); }
  explicit constexpr operator float() const { return ToFloat(v_); }

  friend constexpr Extended operator+(Extended a, Extended b) { return Wrap(Add(a.v_, b.v_)); }
  friend constexpr Extended operator-(Extended a, Extended b) { return Wrap(Subtract(a.v_, b.v_)); }
  friend constexpr Extended operator*(Extended a, Extended b) { return Wrap(Multiply(a.v_, b.v_)); }
  friend constexpr Extended operator/(Extended a, Extended b) { return Wrap(Divide(a.v_, b.v_)); }
  friend constexpr Extended operator-(Extended a) { return Wrap(Negate(a.v_)); }
  constexpr Extended& operator+=(Extended b) { return *this = *this + b; }
  constexpr Extended& operator-=(Extended b) { return *this = *this - b; }
  constexpr Extended& operator*=(Extended b) { return *this = *this * b; }
  constexpr Extended& operator/=(Extended b) { return *this = *this / b; }
  friend constexpr bool operator==(Extended a, Extended b) { return Order(a.v_, b.v_) == 0; }
  friend constexpr bool operator<(Extended a, Extended b) { return Less(a.v_, b.v_); }
  friend constexpr bool operator>(Extended a, Extended b) { return Less(b.v_, a.v_); }
  friend constexpr bool operator<=(Extended a, Extended b) { return LessOrEqual(a.v_, b.v_); }
  friend constexpr bool operator>=(Extended a, Extended b) { return LessOrEqual(b.v_, a.v_); }
  friend constexpr std::partial_ordering operator<=>(Extended a, Extended b) {
    switch (Order(a.v_, b.v_)) {
      case -1:
        return std::partial_ordering::less;
      case 0:
        return std::partial_ordering::equivalent;
      case 1:
        return std::partial_ordering::greater;
      default:
        return std::partial_ordering::unordered;
    }
  }

  friend Extended Sqrt(Extended a) { return Wrap(SquareRoot(a.v_)); }
  // Toward zero, as a real.
  friend Extended Trunc(Extended a) { return Wrap(Truncate(a.v_)); }
  friend constexpr Extended Abs(Extended a) { return Wrap(Magnitude(a.v_)); }
  // Toward zero, and to nearest with halves to even, as a 64-bit integer; the integer
  // indefinite for NaN, infinity and what does not fit.
  friend int64_t Trunc64(Extended a) { return ToInt64(a.v_, true); }
  friend int64_t Round64(Extended a) { return ToInt64(a.v_, false); }

 private:
#ifdef GLIMT_COPROCESSOR_EXTENDED
  using Value = long double;
#else
  using Value = SoftExtended;
#endif
  static constexpr Extended Wrap(Value v) {
    Extended e;
    e.v_ = v;
    return e;
  }

#ifdef GLIMT_COPROCESSOR_EXTENDED
  template <std::integral I>
  static constexpr Value FromInteger(I value) {
    return static_cast<long double>(value);
  }
  static constexpr Value FromFloat(float value) { return value; }
  static constexpr Value FromDouble(double value) { return value; }
  static constexpr double ToDouble(Value v) { return static_cast<double>(v); }
  static constexpr float ToFloat(Value v) { return static_cast<float>(v); }
  static constexpr Value Add(Value a, Value b) { return a + b; }
  static constexpr Value Subtract(Value a, Value b) { return a - b; }
  static constexpr Value Multiply(Value a, Value b) { return a * b; }
  static constexpr Value Divide(Value a, Value b) { return a / b; }
  static constexpr Value Negate(Value a) { return -a; }
  static constexpr Value Magnitude(Value a) { return __builtin_fabsl(a); }
  static constexpr bool Less(Value a, Value b) { return a < b; }
  static constexpr bool LessOrEqual(Value a, Value b) { return a <= b; }
  static constexpr int Order(Value a, Value b) {
    if (a < b) return -1;
    if (a > b) return 1;
    return a == b ? 0 : 2;
  }
  static Value SquareRoot(Value a) { return __builtin_sqrtl(a); }
  static Value Truncate(Value a) { return __builtin_truncl(a); }
  static constexpr SoftExtended ToSoft(Value v) {
    struct Layout {
      uint64_t significand;
      uint16_t signExponent;
      uint8_t padding[sizeof(long double) - 10];
    };
    const Layout layout = soft_extended_detail::BitCast<Layout>(v);
    return SoftExtended::FromBits(layout.signExponent, layout.significand);
  }
  static constexpr Value FromSoft(SoftExtended s) {
    struct Layout {
      uint64_t significand;
      uint16_t signExponent;
      uint8_t padding[sizeof(long double) - 10];
    };
    return soft_extended_detail::BitCast<long double>(Layout{s.significand, s.signExponent, {}});
  }
  static int64_t ToInt64(Value v, bool truncate);
#else
  template <std::integral I>
  static constexpr Value FromInteger(I value) {
    if constexpr (std::is_signed_v<I>) return SoftFromInt64(value);
    return SoftFromUint64(value);
  }
  static constexpr Value FromFloat(float value) { return SoftFromFloat(value); }
  static constexpr Value FromDouble(double value) { return SoftFromDouble(value); }
  static constexpr double ToDouble(Value v) { return SoftToDouble(v); }
  static constexpr float ToFloat(Value v) { return SoftToFloat(v); }
  static constexpr Value Add(Value a, Value b) { return SoftAdd(a, b); }
  static constexpr Value Subtract(Value a, Value b) { return SoftSubtract(a, b); }
  static constexpr Value Multiply(Value a, Value b) { return SoftMultiply(a, b); }
  static constexpr Value Divide(Value a, Value b) { return SoftDivide(a, b); }
  static constexpr Value Negate(Value a) { return a.Negated(); }
  static constexpr Value Magnitude(Value a) { return a.Magnitude(); }
  static constexpr int Order(Value a, Value b) { return SoftCompare(a, b); }
  static constexpr bool Less(Value a, Value b) { return SoftCompare(a, b) == -1; }
  static constexpr bool LessOrEqual(Value a, Value b) {
    const int order = SoftCompare(a, b);
    return order == -1 || order == 0;
  }
  static constexpr Value SquareRoot(Value a) { return SoftSquareRoot(a); }
  static constexpr Value Truncate(Value a) { return SoftTruncate(a); }
  static constexpr SoftExtended ToSoft(Value v) { return v; }
  static constexpr Value FromSoft(SoftExtended s) { return s; }
  static constexpr int64_t ToInt64(Value v, bool truncate) { return SoftToInt64(v, truncate); }
#endif

  Value v_{};
};

// Named outside the class too, so that they can be taken as functions.
Extended Sqrt(Extended a);
Extended Trunc(Extended a);
constexpr Extended Abs(Extended a);
int64_t Trunc64(Extended a);
int64_t Round64(Extended a);

#ifdef GLIMT_COPROCESSOR_EXTENDED
// The scenes convert thousands of reals a frame, and truncl, nearbyintl and the truncating
// integer stores switch the coprocessor's rounding mode (or save its environment) each time,
// which costs more than the arithmetic around them. Below 2^61 the coprocessor's own rounding
// (FRNDINT, FISTP) under the default mode (nearest, halves to even) is Round itself, and
// Trunc steps the rounded real back toward zero where it went away, in registers, before the
// one integer store; larger values, infinities and NaN take the software form's way.
inline int64_t Extended::ToInt64(long double v, bool truncate) {
  constexpr long double kFastLimit = 2305843009213693952.0L;  // 2^61
  if (!(__builtin_fabsl(v) < kFastLimit)) return SoftToInt64(ToSoft(v), truncate);
  if (truncate) {
    long double nearest;
    asm("frndint" : "=t"(nearest) : "0"(v));
    // Rounding went away from zero: step back toward it (both sides are exact).
    if (v >= 0 && nearest > v) nearest -= 1;
    if (v < 0 && nearest < v) nearest += 1;
    v = nearest;
  }
  int64_t integer;
  asm("fistpll %0" : "=m"(integer) : "t"(v) : "st");
  return integer;
}
#endif

namespace extended_detail {

constexpr Extended PowerOfTen(int n) {
  Extended p = 1;
  for (int i = 0; i < n; ++i) p = p * 10;
  return p;
}

// A decimal literal (digits, a point, an exponent) as an integer and a power of ten, divided
// or multiplied once: the one rounding the compiler gives a literal of the format.
consteval Extended ParseDecimal(const char* text) {
  uint64_t digits = 0;
  int scale = 0, significant = 0;
  bool point = false;
  const char* c = text;
  for (; *c != 0 && *c != 'e' && *c != 'E'; ++c) {
    if (*c == '\'') continue;
    if (*c == '.') {
      point = true;
      continue;
    }
    if (*c < '0' || *c > '9') throw "a decimal literal";
    if (digits == 0 && *c == '0') {
      if (point) --scale;
      continue;
    }
    if (++significant > 19) throw "at most 19 significant digits";
    digits = digits * 10 + static_cast<uint64_t>(*c - '0');
    if (point) --scale;
  }
  if (*c == 'e' || *c == 'E') {
    ++c;
    bool negative = false;
    if (*c == '+' || *c == '-') negative = *c++ == '-';
    int exponent = 0;
    for (; *c != 0; ++c) exponent = exponent * 10 + (*c - '0');
    scale += negative ? -exponent : exponent;
  }
  if (scale < -27 || scale > 27) throw "a power of ten the format holds exactly";
  // 10^27 = 2^27 * 5^27 and 5^27 < 2^64: every power up to there is exact.
  return scale < 0 ? Extended(digits) / PowerOfTen(-scale) : Extended(digits) * PowerOfTen(scale);
}

}  // namespace extended_detail

consteval Extended operator""_x(const char* text) { return extended_detail::ParseDecimal(text); }

// Pi rounded to the format: C90FDAA22168C234C4h... rounded up in the 64th bit.
inline constexpr Extended kExtendedPi = Extended::FromBits(0x4000, 0xC90FDAA22168C235ull);

// Reals to 16-bit coordinates: Trunc (toward zero) and Round (nearest, halves to even), each
// keeping the low 16 bits of the integer, as the coprocessor's integer stores did for the
// results that the 3D routines pass on as pixel positions, keys and shades.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// The integer the coprocessor stores for a value it cannot represent (NaN, infinity, or a
// magnitude past 64 bits): the "integer indefinite" 8000...0h, whose low 16 bits are 0.
constexpr int64_t kIntegerIndefinite = INT64_MIN;

// value (already integral) as a 64-bit integer; never an out-of-range conversion.
inline int64_t IntegralToInt64(long double value) {
  if (!(std::fabs(value) < 9.2233720368547758e18L)) return kIntegerIndefinite;
  return static_cast<int64_t>(value);
}

namespace real_coord_detail {

// The scenes convert thousands of reals a frame, and truncl, nearbyintl and the truncating
// integer stores switch the coprocessor's rounding mode (or save its environment) each time,
// which costs more than the arithmetic around them. Below 2^61 the coprocessor's own rounding
// (FRNDINT, FISTP) under the default mode (nearest, halves to even) is Round itself, and Trunc
// steps the rounded real back toward zero where it went away, in registers, before the one
// integer store; larger values, infinities and NaN go the library's way. Without an 80-bit coprocessor (the web build) the library does it all.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
constexpr bool kCoprocessorStore = sizeof(long double) >= 10 && std::numeric_limits<long double>::digits == 64;
#else
constexpr bool kCoprocessorStore = false;
#endif
constexpr long double kFastLimit = 2305843009213693952.0L;  // 2^61

// The nearest integer, halves to even, for |value| < 2^61: one FISTP in the default rounding
// mode, which the program never changes.
inline int64_t NearestSmall(long double value) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  int64_t nearest;
  asm("fistpll %0" : "=m"(nearest) : "t"(value) : "st");
  return nearest;
#else
  return static_cast<int64_t>(std::nearbyint(value));  // not reached: FastRange is false
#endif
}

// The nearest integer, halves to even, as a real: one FRNDINT in the default rounding mode.
inline long double NearestReal(long double value) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  long double nearest;
  asm("frndint" : "=t"(nearest) : "0"(value));
  return nearest;
#else
  return std::nearbyint(value);
#endif
}

inline bool FastRange(long double value) { return kCoprocessorStore && std::fabs(value) < kFastLimit; }

}  // namespace real_coord_detail

// Trunc: toward zero, as a 64-bit integer.
inline int64_t Trunc64(long double value) {
  using namespace real_coord_detail;
  if (!FastRange(value)) return IntegralToInt64(std::trunc(value));
  // Rounding went away from zero: step back toward it, in the coprocessor's registers (both
  // sides are exact in long double), and store the integer once.
  long double nearest = NearestReal(value);
  if (value >= 0 && nearest > value) nearest -= 1;
  if (value < 0 && nearest < value) nearest += 1;
  return NearestSmall(nearest);
}
// Round: to nearest, halves to even (the default rounding mode), as a 64-bit integer.
inline int64_t Round64(long double value) {
  using namespace real_coord_detail;
  if (!FastRange(value)) return IntegralToInt64(std::rint(value));
  return NearestSmall(value);
}

// Trunc, keeping the low 16 bits as a signed coordinate.
inline int16_t TruncToCoord(long double value) { return static_cast<int16_t>(Trunc64(value)); }
// Round, keeping the low 16 bits as a signed coordinate.
inline int16_t RoundToCoord(long double value) { return static_cast<int16_t>(Round64(value)); }

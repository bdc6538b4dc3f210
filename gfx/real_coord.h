// Reals to 16-bit coordinates: Trunc (toward zero) and Round (nearest, halves to even), each
// keeping the low 16 bits of the integer, as the coprocessor's integer stores did for the
// results that the 3D routines pass on as pixel positions, keys and shades.
#pragma once

#include <cmath>
#include <cstdint>

// The integer the coprocessor stores for a value it cannot represent (NaN, infinity, or a
// magnitude past 64 bits): the "integer indefinite", whose low 16 bits are 8000h.
constexpr int64_t kIntegerIndefinite = INT64_MIN;

// value (already integral) as a 64-bit integer; never an out-of-range conversion.
inline int64_t IntegralToInt64(long double value) {
  if (!(std::fabs(value) < 9.2233720368547758e18L)) return kIntegerIndefinite;
  return static_cast<int64_t>(value);
}

// Trunc: toward zero, as a 64-bit integer.
inline int64_t Trunc64(long double value) { return IntegralToInt64(std::trunc(value)); }
// Round: to nearest, halves to even (the default rounding mode), as a 64-bit integer.
// rint rounds as nearbyint does under the default mode, without saving and restoring the
// coprocessor environment around it (which made it the slowest step of a barrel).
inline int64_t Round64(long double value) { return IntegralToInt64(std::rint(value)); }

// Trunc, keeping the low 16 bits as a signed coordinate.
inline int16_t TruncToCoord(long double value) { return static_cast<int16_t>(Trunc64(value)); }
// Round, keeping the low 16 bits as a signed coordinate.
inline int16_t RoundToCoord(long double value) { return static_cast<int16_t>(Round64(value)); }

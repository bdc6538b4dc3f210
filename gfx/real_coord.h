// Reals to 16-bit coordinates: Trunc (toward zero) and Round (nearest, halves to even), each
// keeping the low 16 bits of the integer, as the coprocessor's integer stores did for the
// results that the 3D routines pass on as pixel positions, keys and shades.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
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

// The scenes convert thousands of reals a frame, and truncl, nearbyintl and the integer stores
// switch the coprocessor's rounding mode (or save its environment) each time, which costs more
// than the arithmetic around them. Below 2^61 the nearest integer (default rounding mode,
// halves to even) is instead read from the significand of value + 1.5 * 2^63, whose last bit
// is worth 1; larger values, infinities and NaN go the library's way.
constexpr bool kExtendedSignificand =
    sizeof(long double) >= 10 && std::numeric_limits<long double>::digits == 64;
constexpr long double kFastLimit = 2305843009213693952.0L;      // 2^61
constexpr long double kRoundingBias = 13835058055282163712.0L;  // 1.5 * 2^63

// The nearest integer, halves to even, for |value| < 2^61: value + 1.5 * 2^63 stays in
// [2^63, 2^64), where the significand is the integer itself.
inline int64_t NearestSmall(long double value) {
  const long double biased = value + kRoundingBias;
  uint64_t significand;
  std::memcpy(&significand, &biased, sizeof significand);  // the low 8 bytes of the 80-bit real
  return static_cast<int64_t>(significand - 0xC000000000000000ull);
}

}  // namespace real_coord_detail

// Trunc: toward zero, as a 64-bit integer.
inline int64_t Trunc64(long double value) {
  using namespace real_coord_detail;
  if (!kExtendedSignificand || !(std::fabs(value) < kFastLimit))
    return IntegralToInt64(std::trunc(value));
  int64_t nearest = NearestSmall(value);
  // Rounding went away from zero: step back toward it (both sides are exact in long double).
  const auto back = static_cast<long double>(nearest);
  if (value >= 0 && back > value) --nearest;
  if (value < 0 && back < value) ++nearest;
  return nearest;
}
// Round: to nearest, halves to even (the default rounding mode), as a 64-bit integer.
// rint rounds as nearbyint does under the default mode, without saving and restoring the
// coprocessor environment around it (which made it the slowest step of a barrel).
inline int64_t Round64(long double value) { return IntegralToInt64(std::rint(value)); }

// Trunc, keeping the low 16 bits as a signed coordinate.
inline int16_t TruncToCoord(long double value) { return static_cast<int16_t>(Trunc64(value)); }
// Round, keeping the low 16 bits as a signed coordinate.
inline int16_t RoundToCoord(long double value) { return static_cast<int16_t>(Round64(value)); }

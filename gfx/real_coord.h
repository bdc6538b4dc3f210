// Reals to 16-bit coordinates: Trunc (toward zero) and Round (nearest, halves to even), each
// keeping the low 16 bits of the 64-bit integer, as the coprocessor's integer stores did for
// the results that the 3D routines pass on as pixel positions, keys and shades. Trunc64 and
// Round64 themselves (the integer indefinite for what does not fit) are Extended's.
#pragma once

#include <cmath>
#include <cstdint>

#include "runtime/extended.h"

// Trunc, keeping the low 16 bits as a signed coordinate.
inline int16_t TruncToCoord(Extended value) { return static_cast<int16_t>(Trunc64(value)); }
// Round, keeping the low 16 bits as a signed coordinate.
inline int16_t RoundToCoord(Extended value) { return static_cast<int16_t>(Round64(value)); }

namespace real_coord_detail {

// TruncToCoord(Real{x} * d / (Real{z} - e) * s) taken in doubles, into `coord`, where it is
// the extended reals' coordinate; false where it may not be. The product of two singles is
// exact in both formats, and so is the difference wherever a double holds it exactly; the
// quotient and the last product then stay within 2^-51 of the extended ones, relatively, and
// toward zero they give the same integer unless one lies that close. That case, a difference
// a double rounds, and what is out of range are left to the extended reals.
inline bool PerspectiveViaDouble(float x, float d, float z, float e, float s, int16_t& coord) {
  const double zd = z, minus_e = -double(e);
  const double difference = zd + minus_e;
  // The two-sum's error term: zero when the difference is exact.
  const double back = difference - zd;
  const double error = (zd - (difference - back)) + (minus_e - back);
  if (error != 0) return false;
  const double value = double(x) * d / difference * s;
  if (!(std::fabs(value) < 0x1p31) ||
      !(std::fabs(value - std::nearbyint(value)) > std::fabs(value) * 0x1p-50)) {
    return false;
  }
  coord = static_cast<int16_t>(static_cast<int64_t>(value));  // toward zero, low 16 bits kept
  return true;
}

}  // namespace real_coord_detail

// TruncToCoord(Real{x} * d / (Real{z} - e) * s) for singles: a perspective's coordinate, in
// doubles where the reals are in software and the doubles are sure to agree.
inline int16_t TruncPerspectiveToCoord(float x, float d, float z, float e, float s) {
#ifndef GLIMT_COPROCESSOR_EXTENDED
  int16_t coord;
  if (real_coord_detail::PerspectiveViaDouble(x, d, z, e, s, coord)) return coord;
#endif
  return TruncToCoord(Extended{x} * d / (Extended{z} - e) * s);
}

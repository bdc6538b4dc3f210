// Singles from sums of two products of singles, as the program's expressions compute them in
// extended precision and store them: float(Real{a} * b + Real{c} * d).
//
// A product of two singles has at most 48 significant bits, exact in a double as in the
// extended format, so the only roundings are the sum's (to 64 bits) and the store's (to 24).
// A double's sum rounds to 53 bits instead. Rounding never crosses a value the narrower format
// holds, so both sums fall on the same side of every point halfway between two singles, and
// the store rounds them alike, unless the double's sum is itself such a halfway point (the
// extended sum may then lie just beside it). Where the reals are in software, the sum is taken
// in a double, a few operations in place of a few hundred; a halfway point, a zero and what is
// far from the singles' normal range are left to the extended reals.
#pragma once

#include <cstdint>

#include "runtime/extended.h"

namespace single_products_detail {

// The sum in a double, into `single`, where the store then gives the extended sum's single;
// false where it may not.
inline bool ViaDouble(float a, float b, float c, float d, float& single) {
  // Either product may be fused into the sum: being exact, that rounds the same.
  const double sum = double(a) * double(b) + double(c) * double(d);
  const uint64_t bits = soft_extended_detail::BitCast<uint64_t>(sum);
  const int exponent = int(bits >> 52 & 0x7FF) - 1023;  // zero, infinity and NaN fall outside
  if (exponent < -100 || exponent > 100) return false;
  // The 29 fraction bits a single drops: halfway is 1 and 28 zeros.
  if ((bits & 0x1FFFFFFFu) == 0x10000000u) return false;
  single = static_cast<float>(sum);
  return true;
}

}  // namespace single_products_detail

// float(Real{a} * b + Real{c} * d).
inline float SingleOfProductSum(float a, float b, float c, float d) {
#ifndef GLIMT_COPROCESSOR_EXTENDED
  float single;
  if (single_products_detail::ViaDouble(a, b, c, d, single)) return single;
#endif
  return static_cast<float>(Extended{a} * b + Extended{c} * d);
}

// float(Real{a} * b - Real{c} * d): the same sum with -c, a product negated exactly.
inline float SingleOfProductDifference(float a, float b, float c, float d) {
#ifndef GLIMT_COPROCESSOR_EXTENDED
  float single;
  if (single_products_detail::ViaDouble(a, b, -c, d, single)) return single;
#endif
  return static_cast<float>(Extended{a} * b - Extended{c} * d);
}

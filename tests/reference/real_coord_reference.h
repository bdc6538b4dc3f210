// Trunc64 and Round64 written plainly: the library's truncation and its rounding in the default
// mode (to nearest, halves to even), each made a 64-bit integer without an out-of-range cast.
#pragma once

#include <cmath>
#include <cstdint>

#include "gfx/real_coord.h"

namespace plain {

inline int64_t Trunc64(long double value) { return IntegralToInt64(std::trunc(value)); }
inline int64_t Round64(long double value) { return IntegralToInt64(std::nearbyint(value)); }

}  // namespace plain

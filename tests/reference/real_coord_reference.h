// Trunc64 and Round64 written plainly: the software form's reading of the encoding (toward
// zero, and to nearest with halves to even), with the integer indefinite for what does not fit.
#pragma once

#include <cstdint>

#include "runtime/extended.h"
#include "runtime/soft_extended.h"

namespace plain {

inline int64_t Trunc64(Extended value) { return SoftToInt64(value.Bits(), true); }
inline int64_t Round64(Extended value) { return SoftToInt64(value.Bits(), false); }

}  // namespace plain

// Reals to 16-bit coordinates: Trunc (toward zero) and Round (nearest, halves to even), each
// keeping the low 16 bits of the 64-bit integer, as the coprocessor's integer stores did for
// the results that the 3D routines pass on as pixel positions, keys and shades. Trunc64 and
// Round64 themselves (the integer indefinite for what does not fit) are Extended's.
#pragma once

#include <cstdint>

#include "runtime/extended.h"

// Trunc, keeping the low 16 bits as a signed coordinate.
inline int16_t TruncToCoord(Extended value) { return static_cast<int16_t>(Trunc64(value)); }
// Round, keeping the low 16 bits as a signed coordinate.
inline int16_t RoundToCoord(Extended value) { return static_cast<int16_t>(Round64(value)); }

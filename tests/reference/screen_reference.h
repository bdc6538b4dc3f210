// OverlayScreen written plainly: every set source pixel adds value to the destination, mod 256.
#pragma once

#include <cstdint>

#include "gfx/screen.h"

namespace plain {

inline void OverlayScreen(int16_t value, const uint8_t* source, VirtualScreen destination) {
  for (int i = 0; i < kScreenBytes; ++i)
    if (source[i] != 0) destination[i] = static_cast<uint8_t>(source[i] + value);  // mod 256
}

}  // namespace plain

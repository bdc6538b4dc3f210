// The 8x16 CP437 font of the emulated VGA text mode, converted at build time.
#pragma once

#include <cstdint>

// Glyph rows top to bottom; bit 7 is the leftmost pixel.
extern const uint8_t kTextFont[256][16];

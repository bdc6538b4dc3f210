// Whole-area filters: the two in-place blurs, the decaying blur of the letterbox band (the fire
// look), the alternate-line shifter and the glowing sparkle stamp.
// They change pixels only; the texture walks and plane mappers live in gfx/mappers.h.
#pragma once

#include <cstdint>

#include "gfx/screen.h"

// Averages each pixel of offsets 320..63319 with its four neighbours, in place and forward.
void BlurScreen(VirtualScreen buffer);
// Averages each texel of offsets 0..65534 with its four neighbours, in place, wrapping at 65536.
void BlurTexture(TextureMap buffer);
// Rows 30..169: neighbour average minus 1, four pixels per 32-bit add (carries spill over).
void BlurDecayBand(const uint8_t* source, VirtualScreen destination);
// Every second pixel of alternate 320-byte lines from start: even lines add, odd lines fetch.
void ShiftOddLines(int16_t add, int16_t start, int16_t lines, int16_t offset, VirtualScreen buffer);
// ORs 63 into a rounded 6x6 blob right of and below (x, y), with no clipping.
void PlotSparkle(int16_t x, int16_t y, VirtualScreen buffer);

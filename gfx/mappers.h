// Texture walks and table-driven remappers of the letterbox band (rows 30..169): the rotozoomer
// in a replacing and an adding form, and the plane mapper with its per-scene tables.
// Filling the tables and choosing the steps is the scenes' business.
#pragma once

#include <array>
#include <cstdint>

#include "gfx/screen.h"

// One unsigned 16-bit source offset per screen column.
using ColumnTable = std::array<uint16_t, 320>;
// One 32-bit value per band row: the low half is added to even columns, the high half to odd ones.
using RowTable = std::array<uint32_t, 140>;

// Replaces rows 30..169 by a texture walk stepping (a, b) per pixel and (b, -a) per row, 8.8 fixed.
void RotoZoom(int16_t a, int16_t b, const uint8_t* texture, VirtualScreen destination);
// The same walk, each pair of texels added to the pixel pair as one 16-bit number.
void RotoZoomAdd(int16_t a, int16_t b, const uint8_t* texture, VirtualScreen destination);
// Replaces rows 30..169: pixel (x, 30 + r) = source[columns[x] + rows[r]], pairs in 32-bit adds.
void PlaneMapper(const ColumnTable& columns, const RowTable& rows, const uint8_t* source,
                 VirtualScreen destination);

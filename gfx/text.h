// Bitmap text: the two font-cell blitters and the CP866 string routine over the small font.
// The fonts themselves are in gfx/fonts.h; the texts, positions and colours are the scenes'.
#pragma once

#include <cstdint>
#include <string_view>

#include "gfx/screen.h"

// SmallFont cell of a CP866 character, or -1 for a character the font has no cell for.
int SmallFontCell(unsigned char c);
// Sets pixel (x + i, y + j) to ink + colour for every ink byte of the w x h SmallFont cell.
void DrawSmallGlyph(int16_t x, int16_t y, int16_t cell, int16_t w, int16_t h, int16_t colour,
                    VirtualScreen buffer);
// Adds ink + colour to pixel (x + i, y + j) for every ink byte of the w x h BigFont cell.
void AddBigGlyph(int16_t x, int16_t y, int16_t cell, int16_t w, int16_t h, int16_t colour,
                 VirtualScreen buffer);
// Draws CP866 text with SmallFont, character i (from 1) at x + 6i; only wholly visible columns
// 1..312 are drawn, spaces and characters without a cell just advance.
void DrawText(std::string_view text, int16_t x, int16_t y, int16_t colour, VirtualScreen buffer);

// Pixel, line and span primitives: horizontal runs with four pixel rules, a vertical run, a
// filled box of runs and a Bresenham line that stores or adds. Each draws into a VirtualScreen
// (or video memory) passed last; polygons, circles and text are left to the other gfx modules.
#pragma once

#include <cstdint>

#include "gfx/screen.h"

// Stores colour over columns x1..x2 (either order) of row y; rows 0..199, columns clamped.
void DrawSpan(int16_t x1, int16_t x2, int16_t y, uint8_t colour, VirtualScreen buffer);
// Adds value over x1..x2 of a letterbox row (30..170); a pixel of exactly 1 counts as 129.
void AddSpanBand(int16_t x1, int16_t x2, int16_t y, uint8_t value, VirtualScreen buffer);
// Stores colour over x1..x2 of a letterbox row (30..170), only where the pixel is 0.
void FillSpanBandIfZero(int16_t x1, int16_t x2, int16_t y, uint8_t colour, VirtualScreen buffer);
// Stores colour over x1..x2 of a letterbox row (30..170), only where the pixel is 254.
void FillSpanBandIf254(int16_t x1, int16_t x2, int16_t y, uint8_t colour, VirtualScreen buffer);
// Stores colour in column x (0..319, else nothing) from row y1 to y2 (either order).
// Callers keep the rows within 0..199; rows beyond that are dropped rather than written.
void DrawVLine(int16_t x, int16_t y1, int16_t y2, uint8_t colour, VirtualScreen buffer);
// DrawSpan(x1, x2, y) for every row y1..y2, top to bottom; nothing when y1 > y2.
void FillBox(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour,
             VirtualScreen buffer);
// Bresenham line storing colour; points off the screen are skipped, the walk goes on.
void DrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour,
              VirtualScreen buffer);
// The same walk as DrawLine, adding value (mod 256) to each visible point.
void AddLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t value,
             VirtualScreen buffer);

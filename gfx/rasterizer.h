// Polygon rasterizer: the texture-mapped four-vertex filler with its three span kinds, the
// flat triangle fillers (full screen and letterbox band) and the depth sort of faces.
// Vertices arrive as projected integer pixel positions; projection belongs to the 3D modules.
#pragma once

#include <cstdint>

#include "gfx/screen.h"

// FillTexQuad draws only rows strictly between these two; scenes set them before drawing.
extern int16_t QuadClipTop;
extern int16_t QuadClipBottom;

// Draw modes of FillTexQuad.
constexpr int16_t kQuadMasked = 1;  // TexSpanMasked
constexpr int16_t kQuadPlain = 2;   // TexSpan
constexpr int16_t kQuadShaded = 3;  // TexSpanShaded

// Texture-mapped polygon through the four vertices in order (a triangle repeats its first
// vertex as the fourth); mode picks the span kind, any other mode draws nothing.
// Vertex x is expected within 0..319 and edges no wider than 255 columns.
void FillTexQuad(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3,
                 int16_t x4, int16_t y4, uint8_t u1, uint8_t v1, uint8_t u2, uint8_t v2,
                 uint8_t u3, uint8_t v3, uint8_t u4, uint8_t v4, const uint8_t* texture,
                 VirtualScreen destination, int16_t mode, uint8_t shade);
// One textured run xl..xr of row y, texels copied; columns outside 0..319 are skipped.
void TexSpan(int16_t xl, int16_t xr, int16_t y, uint8_t ul, uint8_t vl, uint8_t ur, uint8_t vr,
             const uint8_t* texture, VirtualScreen destination);
// One textured run writing only texels 20..127 (as signed bytes: at least 20).
void TexSpanMasked(int16_t xl, int16_t xr, int16_t y, uint8_t ul, uint8_t vl, uint8_t ur,
                   uint8_t vr, const uint8_t* texture, VirtualScreen destination);
// One textured run writing texel + shade (mod 256).
void TexSpanShaded(int16_t xl, int16_t xr, int16_t y, uint8_t ul, uint8_t vl, uint8_t ur,
                   uint8_t vr, const uint8_t* texture, VirtualScreen destination,
                   uint8_t shade);
// Flat triangle with 32-bit edge arithmetic, drawn on rows 1..196 with DrawSpan.
void FillTriangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3,
                  uint8_t colour, VirtualScreen destination);
// Flat triangle with 16-bit edge products, drawn on rows 31..169 with DrawSpan.
void FillTriangleBand(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3,
                      uint8_t colour, VirtualScreen destination);
// As FillTriangleBand, but only pixels equal to 254 take the colour.
void FillTriangleBand254(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3,
                         int16_t y3, uint8_t colour, VirtualScreen destination);
// Sorts keys[lo..hi] ascending (quicksort), moving indices[] along with every swap.
void SortFaces(int16_t* keys, int16_t* indices, int16_t lo, int16_t hi);

// Small drawing routines the scenes carry in their own copies: span-built ellipses and circles,
// texel plots and rectangles on a TextureMap, the z3 - D projection of a 16-bit mesh, flat
// triangle meshes and words of glyph letters. The copies share one arithmetic and differ only
// in the span or triangle routine they write with; each scene's set is a namespace below.
#pragma once

#include <cstdint>
#include <string_view>

#include "gfx/glyph_meshes.h"
#include "gfx/screen.h"

// Stores value at offset (row * 256 + column) mod 65536 of the texture; no clipping.
void PlotTexel(int16_t column, int16_t row, uint8_t value, TextureMap texture);
// PlotTexel over rows y1..y2 and columns x1..x2, both inclusive; nothing when x1 > x2 or y1 > y2.
void FillRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour, TextureMap texture);

// The cloud scene's square roots: entry k = Trunc(sqrt(k)) for k = 0..4800. The scene allocates
// and fills the table and points this at it before drawing circles.
extern uint16_t* RootTable;
constexpr int kRootTableEntries = 4801;

// Digit rotozoom scene: circles overwrite (DrawSpan); letters fill only pixels equal to 254.
namespace digit_scene {
// Distance D of this scene's perspective divide.
extern float EyeDistance;
// Filled ellipse about (cx, cy) with radii rx, ry, as horizontal runs.
void FillEllipse(int16_t cx, int16_t cy, int16_t rx, int16_t ry, uint8_t colour, VirtualScreen target);
// FillEllipse(cx, cy, r, Round(0.8 r)).
void FillCircle(int16_t cx, int16_t cy, int16_t r, uint8_t colour, VirtualScreen target);
// ProjectedVertices 0..count-1: rotated by (angle1, angle2, angle3 + 360) half-degrees, divided
// by z3 - EyeDistance and scaled.
void ProjectMesh(const MeshVertex* vertices, int16_t count, float angle1, float angle2,
                 float angle3, float scale);
// The projected triangles at (originX, originY) in one colour (FillTriangleBand254).
void DrawMesh(const MeshTriangle* triangles, int16_t count, int16_t originX, int16_t originY,
              uint8_t colour, VirtualScreen target);
// A word of glyph letters, letter i (from 1) at x + i * advance; other characters leave gaps.
void DrawTextMesh(std::string_view word, int16_t x, int16_t y, uint8_t colour, float scale,
                  int16_t advance, VirtualScreen target);
}  // namespace digit_scene

// Zoom-trail title scene: the divide uses PerspectiveDistance; meshes overwrite in the band.
namespace title_scene {
// As digit_scene::ProjectMesh, with D = PerspectiveDistance.
void ProjectMesh(const MeshVertex* vertices, int16_t count, float angle1, float angle2,
                 float angle3, float scale);
// The projected triangles with FillTriangleBand.
void DrawMesh(const MeshTriangle* triangles, int16_t count, int16_t originX, int16_t originY,
              uint8_t colour, VirtualScreen target);
}  // namespace title_scene

// Blob cloud scene: circles add their colour in the band (AddSpanBand), roots from RootTable.
namespace cloud_scene {
// As digit_scene::FillEllipse, with AddSpanBand and RootTable.
void FillEllipse(int16_t cx, int16_t cy, int16_t rx, int16_t ry, uint8_t colour, VirtualScreen target);
// FillEllipse(cx, cy, r, Round(0.8 r)).
void FillCircle(int16_t cx, int16_t cy, int16_t r, uint8_t colour, VirtualScreen target);
}  // namespace cloud_scene

// Greetings scene: circles fill only pixels equal to 0 in the band; letters overwrite.
namespace greetings_scene {
// Distance D of this scene's perspective divide.
extern float EyeDistance;
// As digit_scene::FillEllipse, with FillSpanBandIfZero.
void FillEllipse(int16_t cx, int16_t cy, int16_t rx, int16_t ry, uint8_t colour, VirtualScreen target);
// FillEllipse(cx, cy, r, Round(0.8 r)).
void FillCircle(int16_t cx, int16_t cy, int16_t r, uint8_t colour, VirtualScreen target);
// As digit_scene::ProjectMesh, with this scene's EyeDistance.
void ProjectMesh(const MeshVertex* vertices, int16_t count, float angle1, float angle2,
                 float angle3, float scale);
// The projected triangles with FillTriangle.
void DrawMesh(const MeshTriangle* triangles, int16_t count, int16_t originX, int16_t originY,
              uint8_t colour, VirtualScreen target);
// As digit_scene::DrawTextMesh, with this scene's ProjectMesh and DrawMesh.
void DrawTextMesh(std::string_view word, int16_t x, int16_t y, uint8_t colour, float scale,
                  int16_t advance, VirtualScreen target);
}  // namespace greetings_scene

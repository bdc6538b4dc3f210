// Small drawing routines the scenes carry in their own copies: span-built ellipses and circles,
// the z3 - D projection of a 16-bit mesh, flat triangle meshes and words of glyph letters; and
// texel plots and rectangles on a TextureMap. Each copy is one template body here, taking the
// span or triangle routine (and the eye distance, and the square root) as its parameters, so
// the copies cannot drift apart in their arithmetic; each scene names its own set in its file:
//
//   void FillCircle(...) { FillCircleWith<DrawSpan, ComputedRoot>(...); }
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "gfx/glyph_meshes.h"
#include "gfx/objects3d.h"
#include "gfx/real_coord.h"
#include "gfx/screen.h"
#include "runtime/extended.h"
#include "runtime/sine_cosine.h"

// Stores value at offset (row * 256 + column) mod 65536 of the texture; no clipping.
void PlotTexel(int16_t column, int16_t row, uint8_t value, TextureMap texture);
// PlotTexel over rows y1..y2 and columns x1..x2, both inclusive; nothing when x1 > x2 or y1 > y2.
void FillRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour, TextureMap texture);

// Entries of a table of circle-row square roots (k = 0..4800).
constexpr int kRootTableEntries = 4801;

// The extended precision of the copies' expressions.
using MeshReal = Extended;
// The literals of the templates below, named here: some compilers (Emscripten's clang) do not
// evaluate an immediate function inside a template.
constexpr MeshReal kHalf = 0.5_x;
constexpr MeshReal kCircleAspect = 0.8_x;  // a circle's ry over rx

// FillEllipseWith<Span, Root>(cx, cy, rx, ry, colour, target): a filled ellipse about (cx, cy)
// with radii rx, ry as horizontal runs of Span. FillCircleWith: the ellipse (r, Round(0.8 r)).
// ProjectMeshWith<D>(vertices, count, angle1, angle2, angle3, scale): ProjectedVertices
// 0..count-1, rotated by (angle1, angle2, angle3 + 360) half-degrees, divided by z3 - D and
// scaled. DrawMeshWith<Triangle>(triangles, count, originX, originY, colour, target): the
// projected triangles in one colour. DrawTextMeshWith<D, Triangle>(word, x, y, colour, scale,
// advance, target): a word of glyph letters, letter i (from 1) at x + i * advance; other
// characters leave gaps.

using SpanRoutine = void (*)(int16_t, int16_t, int16_t, uint8_t, VirtualScreen);
using TriangleRoutine = void (*)(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, uint8_t,
                                 VirtualScreen);

// The square root of a circle's row, worked out each time.
inline MeshReal ComputedRoot(int32_t d) { return Sqrt(MeshReal(d)); }

// The square root of a circle's row from a table of Trunc(sqrt(k)) for k = 0..4800 (radii up
// to 70); a larger d, which would read past the table, takes the value the table's rule gives.
template <uint16_t*& Table>
MeshReal TableRoot(int32_t d) {
  if (d >= 0 && d < kRootTableEntries) return Table[d];
  return Trunc(Sqrt(MeshReal(d)));
}

template <SpanRoutine Span, MeshReal (*Root)(int32_t)>
void FillEllipseWith(int16_t cx, int16_t cy, int16_t rx, int16_t ry, uint8_t colour,
                     VirtualScreen target) {
  const int16_t n = static_cast<int16_t>(ry - 1);
  // 16-bit sums throughout; the span routine clips and orders the ends.
  Span(static_cast<int16_t>(cx - rx + 1), static_cast<int16_t>(cx + rx - 1), cy, colour, target);
  if (n < 1) return;
  const float q = static_cast<float>(int32_t{n} * n);
  // Up to n = 4096 the single q holds n * n exactly, and q - (i - 0.5)^2 is the integer
  // n * n - i * i + i less a quarter (at least n - 1/4, so positive): its Trunc is worked out in
  // integers. Larger ellipses take the reals.
  const bool exactRows = n <= 4096;
  const MeshReal widthPerRow = MeshReal(rx) / n;  // (rx / n) * root, in that order
  // The row counter is wider than n: a 16-bit one would wrap past n = 32767 and never end.
  for (int32_t i = 1; i <= n; ++i) {
    const MeshReal offset = i - kHalf;
    const int32_t d = exactRows ? int32_t{n} * n - i * i + i - 1
                                : static_cast<int32_t>(Trunc64(q - offset * offset));
    const int16_t h = TruncToCoord(widthPerRow * Root(d));
    const int16_t left = static_cast<int16_t>(cx - h);
    const int16_t right = static_cast<int16_t>(cx + h);
    Span(left, right, static_cast<int16_t>(cy + i), colour, target);
    Span(left, right, static_cast<int16_t>(cy - i), colour, target);
  }
}

template <SpanRoutine Span, MeshReal (*Root)(int32_t)>
void FillCircleWith(int16_t cx, int16_t cy, int16_t r, uint8_t colour, VirtualScreen target) {
  FillEllipseWith<Span, Root>(cx, cy, r, RoundToCoord(r * kCircleAspect), colour, target);
}

// The z3 - D divide turns a point in front of the eye by a half turn, and the extra 360 units
// of the third angle turn it back: with all angles 0 a mesh shows +x right and +y down.
// The rotation ProjectMeshWith applies for three half-degree angles.
inline RotationSines MeshRotation(float angle1, float angle2, float angle3) {
  const float a = AngleToRadians(angle1);
  const float b = AngleToRadians(angle2);
  const float c = AngleToRadians(static_cast<float>(MeshReal{angle3} + 360));
  return RotationFor(a, b, c);
}

// ProjectMeshWith with its rotation's sines worked out already (a word's letters share them).
template <float& Distance>
void ProjectMeshRotated(const MeshVertex* vertices, int16_t count, const RotationSines& rotation,
                        float scale) {
  const float d = Distance;
  for (int16_t v = 0; v < count; ++v) {
    const Point3 p = RotateXYZ(rotation, vertices[v].x, vertices[v].y, vertices[v].z);
    const float x = static_cast<float>(MeshReal{p.x} * d / (MeshReal{p.z} - d) * scale);
    const float y = static_cast<float>(MeshReal{p.y} * d / (MeshReal{p.z} - d) * scale);
    ProjectedVertices[v] = {x, y, static_cast<float>(MeshReal{p.z} * scale)};
  }
}

template <float& Distance>
void ProjectMeshWith(const MeshVertex* vertices, int16_t count, float angle1, float angle2,
                     float angle3, float scale) {
  ProjectMeshRotated<Distance>(vertices, count, MeshRotation(angle1, angle2, angle3), scale);
}

template <TriangleRoutine Triangle>
void DrawMeshWith(const MeshTriangle* triangles, int16_t count, int16_t originX, int16_t originY,
                  uint8_t colour, VirtualScreen target) {
  const auto corner = [&](uint16_t index, bool row) {
    const Point3& p = ProjectedVertices[index];
    return static_cast<int16_t>((row ? originY : originX) + TruncToCoord(row ? p.y : p.x));
  };
  for (int16_t t = 0; t < count; ++t) {
    const MeshTriangle& tri = triangles[t];
    Triangle(corner(tri[0], false), corner(tri[0], true), corner(tri[1], false),
             corner(tri[1], true), corner(tri[2], false), corner(tri[2], true), colour, target);
  }
}

// Each letter is projected afresh with the fixed tilt (90, 0, 0); position i (from 1) of the
// word sits at x + i * advance, whether or not it is a glyph letter.
template <float& Distance, TriangleRoutine Triangle>
void DrawTextMeshWith(std::string_view word, int16_t x, int16_t y, uint8_t colour, float scale,
                      int16_t advance, VirtualScreen target) {
  // The tilt is the same for every letter: its sines once per word.
  const RotationSines tilt = MeshRotation(90, 0, 0);
  for (size_t i = 1; i <= word.size(); ++i) {
    const GlyphMesh* glyph = FindGlyph(word[i - 1]);
    if (glyph == nullptr) continue;
    ProjectMeshRotated<Distance>(glyph->vertices, static_cast<int16_t>(glyph->nv), tilt, scale);
    DrawMeshWith<Triangle>(glyph->triangles, static_cast<int16_t>(glyph->nt),
                           static_cast<int16_t>(x + static_cast<int16_t>(i) * advance), y, colour,
                           target);
  }
}

// One body for each routine of the scenes' copies, taking the span or triangle routine (and
// the eye distance, and the square root) as template arguments, so the copies cannot drift
// apart in their arithmetic.
#include "gfx/mesh_text.h"

#include <cmath>

#include "gfx/objects3d.h"
#include "gfx/rasterizer.h"
#include "gfx/real_coord.h"
#include "gfx/spans.h"

using Real = long double;

uint16_t* RootTable = nullptr;
float digit_scene::EyeDistance = 0.0f;
float greetings_scene::EyeDistance = 0.0f;

void PlotTexel(int16_t column, int16_t row, uint8_t value, TextureMap texture) {
  // The offset is a 16-bit sum: a column past 255 spills into the next row, row 256 is row 0.
  texture[static_cast<uint16_t>(row * 256 + column)] = value;
}

void FillRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour, TextureMap texture) {
  for (int row = y1; row <= y2; ++row) {
    for (int column = x1; column <= x2; ++column) {
      PlotTexel(static_cast<int16_t>(column), static_cast<int16_t>(row), colour, texture);
    }
  }
}

namespace {

using SpanRoutine = void (*)(int16_t, int16_t, int16_t, uint8_t, VirtualScreen);
using TriangleRoutine = void (*)(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, uint8_t,
                                 VirtualScreen);

Real ComputedRoot(int32_t d) { return std::sqrt(Real(d)); }

// The table covers d = 0..4800 (radii up to 70); a larger d, which would read past the table,
// takes the value the table's rule gives.
Real TableRoot(int32_t d) {
  if (d >= 0 && d < kRootTableEntries) return RootTable[d];
  return std::trunc(std::sqrt(Real(d)));
}

template <SpanRoutine Span, Real (*Root)(int32_t)>
void FillEllipseWith(int16_t cx, int16_t cy, int16_t rx, int16_t ry, uint8_t colour,
                     VirtualScreen target) {
  const int16_t n = static_cast<int16_t>(ry - 1);
  // 16-bit sums throughout; the span routine clips and orders the ends.
  Span(static_cast<int16_t>(cx - rx + 1), static_cast<int16_t>(cx + rx - 1), cy, colour, target);
  if (n < 1) return;
  const float q = static_cast<float>(int32_t{n} * n);
  for (int16_t i = 1; i <= n; ++i) {
    const Real offset = i - 0.5L;
    const int32_t d = static_cast<int32_t>(Trunc64(q - offset * offset));
    const int16_t h = TruncToCoord(Real(rx) / n * Root(d));
    const int16_t left = static_cast<int16_t>(cx - h);
    const int16_t right = static_cast<int16_t>(cx + h);
    Span(left, right, static_cast<int16_t>(cy + i), colour, target);
    Span(left, right, static_cast<int16_t>(cy - i), colour, target);
  }
}

template <SpanRoutine Span, Real (*Root)(int32_t)>
void FillCircleWith(int16_t cx, int16_t cy, int16_t r, uint8_t colour, VirtualScreen target) {
  FillEllipseWith<Span, Root>(cx, cy, r, RoundToCoord(r * 0.8L), colour, target);
}

// The z3 - D divide turns a point in front of the eye by a half turn, and the extra 360 units
// of the third angle turn it back: with all angles 0 a mesh shows +x right and +y down.
template <float& Distance>
void ProjectMeshWith(const MeshVertex* vertices, int16_t count, float angle1, float angle2,
                     float angle3, float scale) {
  const float a = AngleToRadians(angle1);
  const float b = AngleToRadians(angle2);
  const float c = AngleToRadians(static_cast<float>(Real{angle3} + 360));
  const RotationSines rotation = RotationFor(a, b, c);
  const float d = Distance;
  for (int16_t v = 0; v < count; ++v) {
    const Point3 p = RotateXYZ(rotation, vertices[v].x, vertices[v].y, vertices[v].z);
    const float x = static_cast<float>(Real{p.x} * d / (Real{p.z} - d) * scale);
    const float y = static_cast<float>(Real{p.y} * d / (Real{p.z} - d) * scale);
    ProjectedVertices[v] = {x, y, static_cast<float>(Real{p.z} * scale)};
  }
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
  for (size_t i = 1; i <= word.size(); ++i) {
    const GlyphMesh* glyph = FindGlyph(word[i - 1]);
    if (glyph == nullptr) continue;
    ProjectMeshWith<Distance>(glyph->vertices, static_cast<int16_t>(glyph->nv), 90, 0, 0, scale);
    DrawMeshWith<Triangle>(glyph->triangles, static_cast<int16_t>(glyph->nt),
                           static_cast<int16_t>(x + static_cast<int16_t>(i) * advance), y, colour,
                           target);
  }
}

}  // namespace

namespace digit_scene {
void FillEllipse(int16_t cx, int16_t cy, int16_t rx, int16_t ry, uint8_t colour, VirtualScreen target) {
  FillEllipseWith<DrawSpan, ComputedRoot>(cx, cy, rx, ry, colour, target);
}
void FillCircle(int16_t cx, int16_t cy, int16_t r, uint8_t colour, VirtualScreen target) {
  FillCircleWith<DrawSpan, ComputedRoot>(cx, cy, r, colour, target);
}
void ProjectMesh(const MeshVertex* vertices, int16_t count, float angle1, float angle2,
                 float angle3, float scale) {
  ProjectMeshWith<EyeDistance>(vertices, count, angle1, angle2, angle3, scale);
}
void DrawMesh(const MeshTriangle* triangles, int16_t count, int16_t originX, int16_t originY,
              uint8_t colour, VirtualScreen target) {
  DrawMeshWith<FillTriangleBand254>(triangles, count, originX, originY, colour, target);
}
void DrawTextMesh(std::string_view word, int16_t x, int16_t y, uint8_t colour, float scale,
                  int16_t advance, VirtualScreen target) {
  DrawTextMeshWith<EyeDistance, FillTriangleBand254>(word, x, y, colour, scale, advance, target);
}
}  // namespace digit_scene

namespace title_scene {
void ProjectMesh(const MeshVertex* vertices, int16_t count, float angle1, float angle2,
                 float angle3, float scale) {
  ProjectMeshWith<PerspectiveDistance>(vertices, count, angle1, angle2, angle3, scale);
}
void DrawMesh(const MeshTriangle* triangles, int16_t count, int16_t originX, int16_t originY,
              uint8_t colour, VirtualScreen target) {
  DrawMeshWith<FillTriangleBand>(triangles, count, originX, originY, colour, target);
}
}  // namespace title_scene

namespace cloud_scene {
void FillEllipse(int16_t cx, int16_t cy, int16_t rx, int16_t ry, uint8_t colour, VirtualScreen target) {
  FillEllipseWith<AddSpanBand, TableRoot>(cx, cy, rx, ry, colour, target);
}
void FillCircle(int16_t cx, int16_t cy, int16_t r, uint8_t colour, VirtualScreen target) {
  FillCircleWith<AddSpanBand, TableRoot>(cx, cy, r, colour, target);
}
}  // namespace cloud_scene

namespace greetings_scene {
void FillEllipse(int16_t cx, int16_t cy, int16_t rx, int16_t ry, uint8_t colour, VirtualScreen target) {
  FillEllipseWith<FillSpanBandIfZero, ComputedRoot>(cx, cy, rx, ry, colour, target);
}
void FillCircle(int16_t cx, int16_t cy, int16_t r, uint8_t colour, VirtualScreen target) {
  FillCircleWith<FillSpanBandIfZero, ComputedRoot>(cx, cy, r, colour, target);
}
void ProjectMesh(const MeshVertex* vertices, int16_t count, float angle1, float angle2,
                 float angle3, float scale) {
  ProjectMeshWith<EyeDistance>(vertices, count, angle1, angle2, angle3, scale);
}
void DrawMesh(const MeshTriangle* triangles, int16_t count, int16_t originX, int16_t originY,
              uint8_t colour, VirtualScreen target) {
  DrawMeshWith<FillTriangle>(triangles, count, originX, originY, colour, target);
}
void DrawTextMesh(std::string_view word, int16_t x, int16_t y, uint8_t colour, float scale,
                  int16_t advance, VirtualScreen target) {
  DrawTextMeshWith<EyeDistance, FillTriangle>(word, x, y, colour, scale, advance, target);
}
}  // namespace greetings_scene

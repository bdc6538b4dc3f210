// The vector letters: 25 lowercase block letters ('a'..'z' without 'q') as flat meshes in the
// x-z plane (y = 0, x to the right, z upward), for the 3D text of the scenes. Projection and
// drawing belong to mesh_text.h.
#pragma once

#include <array>
#include <cstdint>

// A mesh vertex: three signed 16-bit coordinates.
struct MeshVertex {
  int16_t x, y, z;
};

// A mesh triangle: three vertex numbers into its own mesh's vertex list.
using MeshTriangle = std::array<uint16_t, 3>;

// Ends one loop of a glyph outline.
constexpr int16_t kLoopEnd = -1;

// One letter: its vertices and triangles, and the outline its triangles fill (loops of vertex
// numbers, each ended by kLoopEnd; a hole runs clockwise, a filled loop counter-clockwise).
struct GlyphMesh {
  char letter;
  const MeshVertex* vertices;
  uint16_t nv;
  const MeshTriangle* triangles;
  uint16_t nt;
  const int16_t* outline;
  uint16_t outlineLength;
};

constexpr int kGlyphCount = 25;
constexpr int kGlyphVertexCount = 275;
constexpr int kGlyphTriangleCount = 237;

// All vertex lists one after the other in alphabetical order.
extern const std::array<MeshVertex, kGlyphVertexCount> GlyphVertices;
// All triangle lists in the same order.
extern const std::array<MeshTriangle, kGlyphTriangleCount> GlyphTriangles;
// The letters in alphabetical order.
extern const std::array<GlyphMesh, kGlyphCount> GlyphMeshes;

// The mesh of a glyph letter, or nullptr for any other character (space, 'q', capitals, digits).
const GlyphMesh* FindGlyph(char character);

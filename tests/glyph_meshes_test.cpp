// The glyph letters: counts, sizes and ranges, indices, no flat triangle, and triangles that
// fill exactly the letter's outline.
#include "gfx/glyph_meshes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

namespace {

// Width and height are the largest minus the smallest coordinate, not a count of columns: 'i' runs
// from -11 to 8 in x, which is 19, and from -41 to 48 in z, which is 89.
struct LetterCase {
  char letter;
  int nv, nt, width, height;
};

// An outline without a hole splits into nv - 2 triangles, and a hole adds two more, so 'i' has 4
// and 2 but 'o' has 12 and 12. The order is that of the flat tables, and there is no 'q'.
constexpr LetterCase kLetters[] = {
    {'a', 13, 13, 59, 119}, {'b', 14, 14, 59, 119}, {'c', 12, 10, 59, 119}, {'d', 14, 14, 59, 119},
    {'e', 13, 11, 59, 119}, {'f', 10, 8, 69, 119},  {'g', 15, 13, 59, 119}, {'h', 12, 10, 59, 119},
    {'i', 4, 2, 19, 89},    {'j', 9, 7, 59, 119},   {'k', 11, 9, 59, 119},  {'l', 6, 4, 59, 119},
    {'m', 12, 10, 59, 119}, {'n', 10, 8, 59, 119},  {'o', 12, 12, 59, 79},  {'p', 13, 13, 59, 119},
    {'r', 15, 15, 59, 119}, {'s', 17, 15, 59, 99},  {'t', 6, 4, 59, 119},   {'u', 11, 9, 59, 119},
    {'v', 7, 5, 59, 119},   {'w', 10, 8, 89, 119},  {'x', 12, 10, 59, 99},  {'y', 9, 7, 59, 119},
    {'z', 8, 6, 59, 89},
};

struct XZ {
  double x, z;
};

XZ At(const GlyphMesh& g, int index) {
  return {double(g.vertices[index].x), double(g.vertices[index].z)};
}

// The result is twice the signed area of the triangle o, a, b. Its sign tells on which side of the
// line from o to a the point b lies, and 0 means the three are in line.
double Cross(XZ o, XZ a, XZ b) { return (a.x - o.x) * (b.z - o.z) - (a.z - o.z) * (b.x - o.x); }

// Both windings are accepted, since the three signs only have to agree. A point exactly on an edge
// gives a 0 and counts as outside.
bool InTriangle(XZ p, XZ a, XZ b, XZ c) {
  const double d1 = Cross(a, b, p), d2 = Cross(b, c, p), d3 = Cross(c, a, p);
  return (d1 > 0 && d2 > 0 && d3 > 0) || (d1 < 0 && d2 < 0 && d3 < 0);
}

// Winding number of the outline loops about p.
int Winding(const GlyphMesh& g, XZ p) {
  int winding = 0;
  std::vector<int> loop;
  for (int k = 0; k < g.outlineLength; ++k) {
    // A loop is counted only when its kLoopEnd is reached, so the outline must end with one. The
    // modulo below joins the last corner to the first.
    if (g.outline[k] != kLoopEnd) {
      loop.push_back(g.outline[k]);
      continue;
    }
    for (size_t i = 0; i < loop.size(); ++i) {
      const XZ a = At(g, loop[i]), b = At(g, loop[(i + 1) % loop.size()]);
      // One end of the edge is included and the other is not, so a corner shared by two rising
      // edges counts once and a level edge never counts. A hole whose loop runs against the outer
      // one gives 1 - 1 = 0.
      if (a.z <= p.z && b.z > p.z && Cross(a, b, p) > 0) ++winding;
      if (a.z > p.z && b.z <= p.z && Cross(a, b, p) < 0) --winding;
    }
    loop.clear();
  }
  return winding;
}

TEST(GlyphMeshes, TheSetHoldsTheLettersInOrderInTheFlatTables) {
  int vertex = 0, triangle = 0;
  ASSERT_EQ(std::size(kLetters), size_t(kGlyphCount));
  for (int i = 0; i < kGlyphCount; ++i) {
    const GlyphMesh& g = GlyphMeshes[i];
    EXPECT_EQ(g.letter, kLetters[i].letter);
    // Comparing addresses against the running sums shows that the letters' vertices lie one after
    // another with no gap or overlap; the next line does the same for the triangles.
    EXPECT_EQ(g.vertices, &GlyphVertices[vertex]);
    EXPECT_EQ(g.triangles, &GlyphTriangles[triangle]);
    vertex += g.nv;
    triangle += g.nt;
  }
  EXPECT_EQ(vertex, 275);
  EXPECT_EQ(triangle, 237);
  EXPECT_EQ(FindGlyph('q'), nullptr);
  EXPECT_EQ(FindGlyph(' '), nullptr);
  EXPECT_EQ(FindGlyph('A'), nullptr);
  EXPECT_EQ(FindGlyph('m')->letter, 'm');
}

TEST(GlyphMeshes, EachLetterHasItsCountsSizeAndRange) {
  int minX = 1000, maxX = -1000, minZ = 1000, maxZ = -1000;
  for (const LetterCase& c : kLetters) {
    SCOPED_TRACE(c.letter);
    const GlyphMesh& g = *FindGlyph(c.letter);
    EXPECT_EQ(g.nv, c.nv);
    EXPECT_EQ(g.nt, c.nt);
    // The start values lie far outside the coordinates, so the first vertex replaces them all.
    int x0 = 1000, x1 = -1000, z0 = 1000, z1 = -1000;
    for (int v = 0; v < g.nv; ++v) {
      EXPECT_EQ(g.vertices[v].y, 0);
      x0 = std::min<int>(x0, g.vertices[v].x), x1 = std::max<int>(x1, g.vertices[v].x);
      z0 = std::min<int>(z0, g.vertices[v].z), z1 = std::max<int>(z1, g.vertices[v].z);
    }
    EXPECT_EQ(x1 - x0, c.width);
    EXPECT_EQ(z1 - z0, c.height);
    minX = std::min(minX, x0), maxX = std::max(maxX, x1);
    minZ = std::min(minZ, z0), maxZ = std::max(maxZ, z1);
  }
  EXPECT_EQ(minX, -41);
  EXPECT_EQ(maxX, 49);
  EXPECT_EQ(minZ, -75);
  EXPECT_EQ(maxZ, 68);
}

TEST(GlyphMeshes, TheGivenLettersIAndLAreExact) {
  const GlyphMesh& i = *FindGlyph('i');
  const std::vector<std::array<int, 3>> iVertices = {
      {-11, 0, 28}, {8, 0, 48}, {8, 0, -21}, {-11, 0, -41}};
  const std::vector<MeshTriangle> iTriangles = {{0, 3, 2}, {0, 2, 1}};
  const GlyphMesh& l = *FindGlyph('l');
  const std::vector<std::array<int, 3>> lVertices = {{-25, 0, 41}, {-5, 0, 61}, {-5, 0, -38},
                                                     {34, 0, -38}, {14, 0, -58}, {-25, 0, -58}};
  const std::vector<MeshTriangle> lTriangles = {{4, 3, 2}, {5, 4, 2}, {0, 5, 2}, {0, 2, 1}};
  // std::tie binds references, so the two letters go through one loop without copying their
  // tables.
  for (const auto& [g, vertices, triangles] :
       {std::tie(i, iVertices, iTriangles), std::tie(l, lVertices, lTriangles)}) {
    ASSERT_EQ(g.nv, vertices.size());
    for (size_t v = 0; v < vertices.size(); ++v) {
      EXPECT_EQ((std::array<int, 3>{g.vertices[v].x, g.vertices[v].y, g.vertices[v].z}),
                vertices[v]);
    }
    ASSERT_EQ(g.nt, triangles.size());
    for (size_t t = 0; t < triangles.size(); ++t) EXPECT_EQ(g.triangles[t], triangles[t]);
  }
}

TEST(GlyphMeshes, TrianglesAreProperAndFillExactlyTheOutline) {
  for (const GlyphMesh& g : GlyphMeshes) {
    SCOPED_TRACE(g.letter);
    std::vector<bool> inOutline(g.nv, false);
    for (int k = 0; k < g.outlineLength; ++k) {
      if (g.outline[k] == kLoopEnd) continue;
      ASSERT_LT(g.outline[k], g.nv);
      inOutline[g.outline[k]] = true;
    }
    EXPECT_EQ(g.outline[g.outlineLength - 1], kLoopEnd);
    EXPECT_TRUE(std::all_of(inOutline.begin(), inOutline.end(), [](bool b) { return b; }))
        << "a vertex off the outline";
    for (int t = 0; t < g.nt; ++t) {
      for (uint16_t index : g.triangles[t]) ASSERT_LT(index, g.nv);
      // A flat triangle never contains a sample point, because InTriangle needs three nonzero
      // signs. The fill check below would not notice it, so it is tested separately.
      EXPECT_NE(Cross(At(g, g.triangles[t][0]), At(g, g.triangles[t][1]), At(g, g.triangles[t][2])),
                0)
          << "flat triangle " << t;
    }
    // Sample points off every lattice line the corners can make.
    int wrong = 0, filled = 0;
    // The grid reaches past the range of the whole set, x from -41 to 49 and z from -75 to 68, so
    // spill outside a letter is seen too. Half-unit steps give about 59000 points a letter.
    for (double x = -45.7; x < 52; x += 0.5) {
      for (double z = -78.3; z < 72; z += 0.5) {
        const XZ p{x + 0.0137, z + 0.0071};
        bool inMesh = false;
        for (int t = 0; t < g.nt && !inMesh; ++t) {
          inMesh = InTriangle(p, At(g, g.triangles[t][0]), At(g, g.triangles[t][1]),
                              At(g, g.triangles[t][2]));
        }
        filled += inMesh;
        // A mismatch counts in both directions: a triangle that covers ground outside the outline
        // or inside a hole, and a gap the triangles leave open.
        wrong += inMesh != (Winding(g, p) != 0);
      }
    }
    EXPECT_EQ(wrong, 0);
    // Without this an empty mesh with an empty outline would agree at each point and pass.
    EXPECT_GT(filled, 0);
  }
}

}  // namespace

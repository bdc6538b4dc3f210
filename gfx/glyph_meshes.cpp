// The glyph letters in their readable form: one block per letter with its corners (x, z),
// its triangles and its outline. The strokes are 20 units thick with ends cut at 45 degrees; a
// letter is 59 units wide and 119 tall unless its shape says otherwise. The flat tables are
// put together from the blocks at compile time.
#include "gfx/glyph_meshes.h"

#include <initializer_list>

namespace {

constexpr int kMaxVertices = 17;
constexpr int kMaxTriangles = 15;
constexpr int kMaxOutline = 24;

struct Corner {
  int16_t x, z;
};

struct LetterBlock {
  char letter;
  std::array<Corner, kMaxVertices> corners{};
  int nv = 0;
  std::array<MeshTriangle, kMaxTriangles> triangles{};
  int nt = 0;
  std::array<int16_t, kMaxOutline> outline{};
  int outlineLength = 0;

  constexpr LetterBlock(char c, std::initializer_list<Corner> v,
                        std::initializer_list<MeshTriangle> t, std::initializer_list<int16_t> o)
      : letter(c) {
    for (const Corner& corner : v) corners[nv++] = corner;
    for (const MeshTriangle& triangle : t) triangles[nt++] = triangle;
    for (int16_t index : o) outline[outlineLength++] = index;
    outline[outlineLength++] = kLoopEnd;
  }
};

// Outline loops run counter-clockwise (x right, z up) around what is filled and clockwise
// around holes.
constexpr std::array<LetterBlock, kGlyphCount> kLetters = {{
    // 'a': top bar with a slanted end, right stem, closed bowl
    {'a',
     {{-15, -65}, {34, -65}, {34, 54}, {-5, 54}, {-25, 34}, {14, 34}, {14, 5}, {-25, 5},
      {-25, -55}, {-5, -15}, {14, -15}, {14, -45}, {-5, -45}},
     {{8, 0, 1}, {2, 3, 4}, {2, 4, 5}, {1, 2, 5}, {1, 5, 6}, {1, 6, 10}, {1, 10, 11}, {8, 1, 11},
      {8, 11, 12}, {8, 12, 9}, {9, 10, 6}, {9, 6, 7}, {9, 7, 8}},
     {0, 1, 2, 3, 4, 5, 6, 7, 8, kLoopEnd, 9, 10, 11, 12}},
    // 'b': stem with a slanted top, closed bowl at its foot
    {'b',
     {{-25, -51}, {24, -51}, {34, -41}, {34, 9}, {24, 19}, {-5, 19}, {-5, 68}, {-25, 48},
      {-5, -1}, {9, -1}, {14, -6}, {14, -26}, {9, -31}, {-5, -31}},
     {{0, 1, 2}, {2, 3, 10}, {2, 10, 11}, {2, 11, 12}, {0, 2, 12}, {0, 12, 13}, {7, 0, 13},
      {7, 13, 8}, {9, 10, 3}, {8, 9, 3}, {8, 3, 4}, {8, 4, 5}, {7, 8, 5}, {5, 6, 7}},
     {0, 1, 2, 3, 4, 5, 6, 7, kLoopEnd, 8, 9, 10, 11, 12, 13}},
    // 'c': open bowl, both bar ends slanted
    {'c',
     {{-15, -58}, {14, -58}, {34, -38}, {0, -38}, {-5, -33}, {-5, 36}, {0, 41}, {34, 41},
      {14, 61}, {-15, 61}, {-25, 51}, {-25, -48}},
     {{11, 0, 1}, {11, 1, 2}, {11, 2, 3}, {11, 3, 4}, {11, 4, 5}, {6, 7, 8}, {5, 6, 8}, {5, 8, 9},
      {11, 5, 9}, {9, 10, 11}},
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    // 'd': b mirrored: closed bowl, stem on the right
    {'d',
     {{34, 48}, {14, 68}, {14, 19}, {-15, 19}, {-25, 9}, {-25, -41}, {-15, -51}, {34, -51},
      {14, -31}, {0, -31}, {-5, -26}, {-5, -6}, {0, -1}, {14, -1}},
     {{7, 0, 1}, {7, 1, 2}, {2, 3, 4}, {4, 5, 6}, {6, 7, 8}, {6, 8, 9}, {6, 9, 10}, {4, 6, 10},
      {4, 10, 11}, {2, 4, 11}, {2, 11, 12}, {2, 12, 13}, {7, 2, 13}, {13, 8, 7}},
     {0, 1, 2, 3, 4, 5, 6, 7, kLoopEnd, 8, 9, 10, 11, 12, 13}},
    // 'e': closed eye over an open lower half: two overlapping pieces
    {'e',
     {{-25, -8}, {34, -8}, {34, 61}, {-25, 61}, {-25, 41}, {14, 41}, {14, 12}, {-25, 12},
      {-25, -58}, {14, -58}, {34, -38}, {-5, -38}, {-5, 41}},
     {{7, 0, 1}, {2, 3, 4}, {2, 4, 5}, {1, 2, 5}, {1, 5, 6}, {1, 6, 7}, {8, 9, 10}, {8, 10, 11},
      {0, 8, 11}, {0, 11, 12}, {12, 4, 0}},
     {0, 1, 2, 3, 4, 5, 6, 7, kLoopEnd, 8, 9, 10, 11, 12, 4, 0}},
    // 'f': stem, top arm with a slanted end, crossbar to the right
    {'f',
     {{-20, -58}, {0, -58}, {0, 2}, {30, 2}, {30, 22}, {0, 22}, {0, 41}, {49, 41}, {29, 61},
      {-20, 61}},
     {{9, 0, 1}, {9, 1, 2}, {2, 3, 4}, {2, 4, 5}, {9, 2, 5}, {9, 5, 6}, {9, 6, 7}, {7, 8, 9}},
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    // 'g': closed bowl, right stem, descender hook; the bowl's left side laid over the rest
    {'g',
     {{-25, -55}, {-5, -75}, {34, -75}, {34, 34}, {24, 44}, {-25, 44}, {-25, 24}, {14, 24},
      {14, -5}, {-25, -5}, {-25, -25}, {14, -25}, {14, -55}, {-5, -5}, {-5, 24}},
     {{12, 0, 1}, {12, 1, 2}, {12, 2, 3}, {12, 3, 4}, {4, 5, 6}, {4, 6, 7}, {4, 7, 8}, {8, 9, 10},
      {8, 10, 11}, {4, 8, 11}, {4, 11, 12}, {6, 9, 13}, {13, 14, 6}},
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, kLoopEnd, 9, 13, 14, 6}},
    // 'h': stem with a slanted top, shoulder, leg
    {'h',
     {{-25, -51}, {-5, -51}, {-5, -1}, {9, -1}, {14, -6}, {14, -51}, {34, -51}, {34, 9}, {24, 19},
      {-5, 19}, {-5, 68}, {-25, 48}},
     {{11, 0, 1}, {11, 1, 2}, {4, 5, 6}, {4, 6, 7}, {3, 4, 7}, {2, 3, 7}, {2, 7, 8}, {2, 8, 9},
      {11, 2, 9}, {9, 10, 11}},
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    // 'i': a bar with both ends slanted
    {'i',
     {{-11, 28}, {8, 48}, {8, -21}, {-11, -41}},
     {{0, 3, 2}, {0, 2, 1}},
     {0, 3, 2, 1}},
    // 'j': stem with a slanted top, hook turning up on the left
    {'j',
     {{-25, -75}, {24, -75}, {34, -65}, {34, 44}, {14, 24}, {14, -55}, {-5, -55}, {-5, -35},
      {-25, -35}},
     {{0, 1, 2}, {2, 3, 4}, {2, 4, 5}, {0, 2, 5}, {0, 5, 6}, {8, 0, 6}, {6, 7, 8}},
     {0, 1, 2, 3, 4, 5, 6, 7, 8}},
    // 'k': stem with a slanted top, arm and leg
    {'k',
     {{-25, -51}, {-5, -51}, {-5, -11}, {14, -51}, {34, -51}, {8, 4}, {34, 29}, {14, 29}, {-5, 9},
      {-5, 68}, {-25, 48}},
     {{10, 0, 1}, {10, 1, 2}, {10, 2, 3}, {3, 4, 5}, {5, 6, 7}, {5, 7, 8}, {3, 5, 8}, {10, 3, 8},
      {8, 9, 10}},
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    // 'l': a stem with a slanted top and a foot to the right
    {'l',
     {{-25, 41}, {-5, 61}, {-5, -38}, {34, -38}, {14, -58}, {-25, -58}},
     {{4, 3, 2}, {5, 4, 2}, {0, 5, 2}, {0, 2, 1}},
     {0, 5, 4, 3, 2, 1}},
    // 'm': three legs under one top bar
    {'m',
     {{-25, -58}, {-10, -58}, {-10, 41}, {-3, 41}, {-3, -58}, {12, -58}, {12, 41}, {19, 41},
      {19, -58}, {34, -58}, {34, 61}, {-25, 61}},
     {{11, 0, 1}, {11, 1, 2}, {11, 2, 3}, {3, 4, 5}, {3, 5, 6}, {11, 3, 6}, {11, 6, 7}, {7, 8, 9},
      {7, 9, 10}, {7, 10, 11}},
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    // 'n': stem with a slanted top, arch, leg
    {'n',
     {{-25, -58}, {-5, -58}, {-5, 41}, {14, 41}, {14, -58}, {34, -58}, {34, 51}, {24, 61},
      {-5, 61}, {-25, 41}},
     {{9, 0, 1}, {9, 1, 2}, {3, 4, 5}, {3, 5, 6}, {2, 3, 6}, {9, 2, 6}, {9, 6, 7}, {7, 8, 9}},
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    // 'o': closed ring
    {'o',
     {{-15, -40}, {24, -40}, {34, -30}, {34, 29}, {24, 39}, {-15, 39}, {-25, 29}, {-25, -30},
      {-5, 19}, {14, 19}, {14, -20}, {-5, -20}},
     {{7, 0, 1}, {7, 1, 2}, {2, 3, 9}, {2, 9, 10}, {7, 2, 10}, {7, 10, 11}, {7, 11, 8}, {8, 9, 3},
      {8, 3, 4}, {8, 4, 5}, {7, 8, 5}, {5, 6, 7}},
     {0, 1, 2, 3, 4, 5, 6, 7, kLoopEnd, 8, 9, 10, 11}},
    // 'p': closed bowl on a stem with a slanted foot
    {'p',
     {{-25, -75}, {-5, -55}, {-5, -26}, {24, -26}, {34, -16}, {34, 34}, {24, 44}, {-15, 44},
      {-25, 34}, {-5, 24}, {14, 24}, {14, -6}, {-5, -6}},
     {{8, 0, 1}, {8, 1, 2}, {2, 3, 4}, {4, 5, 10}, {4, 10, 11}, {2, 4, 11}, {2, 11, 12},
      {8, 2, 12}, {8, 12, 9}, {8, 9, 10}, {8, 10, 5}, {8, 5, 6}, {6, 7, 8}},
     {0, 1, 2, 3, 4, 5, 6, 7, 8, kLoopEnd, 9, 10, 11, 12}},
    // 'r': stem on a slab foot, arm ending in a slanted drop (two triangles laid over)
    {'r',
     {{-25, -58}, {15, -58}, {15, -38}, {5, -38}, {5, 36}, {10, 41}, {19, 41}, {19, 31}, {34, 16},
      {34, 51}, {24, 61}, {-5, 61}, {-15, 51}, {-15, -38}, {-25, -38}},
     {{14, 0, 1}, {1, 2, 3}, {6, 7, 8}, {6, 8, 9}, {5, 6, 9}, {5, 9, 10}, {4, 5, 10}, {4, 10, 11},
      {3, 4, 11}, {3, 11, 12}, {3, 12, 13}, {1, 3, 13}, {1, 13, 14}, {0, 1, 13}, {7, 9, 6}},
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
    // 's': three bars joined by half stems
    {'s',
     {{-5, -50}, {24, -50}, {34, -40}, {34, 0}, {24, 10}, {-5, 10}, {-5, 29}, {34, 29}, {14, 49},
      {-15, 49}, {-25, 39}, {-25, -1}, {-15, -10}, {9, -10}, {14, -15}, {14, -30}, {-25, -30}},
     {{16, 0, 1}, {16, 1, 2}, {2, 3, 4}, {2, 4, 5}, {6, 7, 8}, {6, 8, 9}, {5, 6, 9}, {5, 9, 10},
      {5, 10, 11}, {5, 11, 12}, {5, 12, 13}, {5, 13, 14}, {2, 5, 14}, {2, 14, 15}, {2, 15, 16}},
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
    // 't': stem under a roof-shaped crossbar: two overlapping pieces
    {'t',
     {{-5, -58}, {15, -58}, {15, 61}, {-5, 61}, {-25, 41}, {34, 41}},
     {{3, 0, 1}, {1, 2, 3}, {3, 4, 5}, {5, 2, 3}},
     {0, 1, 2, 3, kLoopEnd, 4, 5, 2, 3}},
    // 'u': two stems with slanted tops on a bottom bar
    {'u',
     {{-25, -48}, {-15, -58}, {24, -58}, {34, -48}, {34, 61}, {14, 41}, {14, -38}, {0, -38},
      {-5, -33}, {-5, 61}, {-25, 41}},
     {{10, 0, 1}, {1, 2, 3}, {3, 4, 5}, {3, 5, 6}, {1, 3, 6}, {1, 6, 7}, {1, 7, 8}, {10, 1, 8},
      {8, 9, 10}},
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    // 'v': two strokes meeting on a flat foot
    {'v',
     {{-8, -58}, {17, -58}, {34, 61}, {14, 61}, {5, -28}, {-5, 61}, {-25, 61}},
     {{1, 2, 3}, {1, 3, 4}, {0, 1, 4}, {6, 0, 4}, {4, 5, 6}},
     {0, 1, 2, 3, 4, 5, 6}},
    // 'w': three points on one foot
    {'w',
     {{-26, -58}, {33, -58}, {48, 61}, {29, 61}, {21, -28}, {13, 42}, {-6, 42}, {-14, -28},
      {-22, 61}, {-41, 61}},
     {{1, 2, 3}, {1, 3, 4}, {0, 1, 4}, {4, 5, 6}, {4, 6, 7}, {0, 4, 7}, {9, 0, 7}, {7, 8, 9}},
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    // 'x': two crossing strokes
    {'x',
     {{-25, -50}, {-6, -50}, {4, -16}, {15, -50}, {34, -50}, {16, 0}, {34, 49}, {15, 49}, {4, 15},
      {-6, 49}, {-25, 49}, {-7, 0}},
     {{11, 0, 1}, {11, 1, 2}, {2, 3, 4}, {11, 2, 4}, {11, 4, 5}, {11, 5, 6}, {6, 7, 8},
      {11, 6, 8}, {11, 8, 9}, {9, 10, 11}},
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    // 'y': v whose right stroke runs on into the descender
    {'y',
     {{-20, -75}, {4, -75}, {34, 44}, {15, 44}, {5, -5}, {-5, 44}, {-25, 44}, {-6, -30},
      {-25, -65}},
     {{8, 0, 1}, {1, 2, 3}, {1, 3, 4}, {1, 4, 5}, {5, 6, 7}, {1, 5, 7}, {1, 7, 8}},
     {0, 1, 2, 3, 4, 5, 6, 7, 8}},
    // 'z': two bars and the diagonal
    {'z',
     {{-25, -45}, {34, -45}, {34, -25}, {2, -25}, {34, 44}, {-25, 44}, {-25, 24}, {7, 24}},
     {{0, 1, 2}, {0, 2, 3}, {7, 0, 3}, {7, 3, 4}, {7, 4, 5}, {5, 6, 7}},
     {0, 1, 2, 3, 4, 5, 6, 7}},
}};

constexpr std::array<MeshVertex, kGlyphVertexCount> MakeVertices() {
  std::array<MeshVertex, kGlyphVertexCount> vertices{};
  int n = 0;
  for (const LetterBlock& block : kLetters) {
    for (int i = 0; i < block.nv; ++i) vertices[n++] = {block.corners[i].x, 0, block.corners[i].z};
  }
  return vertices;
}

constexpr std::array<MeshTriangle, kGlyphTriangleCount> MakeTriangles() {
  std::array<MeshTriangle, kGlyphTriangleCount> triangles{};
  int n = 0;
  for (const LetterBlock& block : kLetters) {
    for (int i = 0; i < block.nt; ++i) triangles[n++] = block.triangles[i];
  }
  return triangles;
}

constexpr int TotalVertices() {
  int n = 0;
  for (const LetterBlock& block : kLetters) n += block.nv;
  return n;
}

constexpr int TotalTriangles() {
  int n = 0;
  for (const LetterBlock& block : kLetters) n += block.nt;
  return n;
}

static_assert(TotalVertices() == kGlyphVertexCount && TotalTriangles() == kGlyphTriangleCount);

}  // namespace

constexpr std::array<MeshVertex, kGlyphVertexCount> GlyphVertices = MakeVertices();
constexpr std::array<MeshTriangle, kGlyphTriangleCount> GlyphTriangles = MakeTriangles();

namespace {

constexpr std::array<GlyphMesh, kGlyphCount> MakeMeshes() {
  std::array<GlyphMesh, kGlyphCount> meshes{};
  int vertex = 0, triangle = 0;
  for (int i = 0; i < kGlyphCount; ++i) {
    const LetterBlock& block = kLetters[i];
    meshes[i] = {block.letter,
                 &GlyphVertices[vertex],
                 static_cast<uint16_t>(block.nv),
                 &GlyphTriangles[triangle],
                 static_cast<uint16_t>(block.nt),
                 block.outline.data(),
                 static_cast<uint16_t>(block.outlineLength)};
    vertex += block.nv;
    triangle += block.nt;
  }
  return meshes;
}

}  // namespace

constexpr std::array<GlyphMesh, kGlyphCount> GlyphMeshes = MakeMeshes();

const GlyphMesh* FindGlyph(char character) {
  for (const GlyphMesh& mesh : GlyphMeshes) {
    if (mesh.letter == character) return &mesh;
  }
  return nullptr;
}

// The scenes' small routines: ellipse and circle rows, texel wrap, rectangles, the z3 - D mesh
// projection's orientation, the span and triangle routine of each scene's copy, and the
// positions of a 3D word.
#include "gfx/mesh_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "gfx/objects3d.h"
#include "gfx/rasterizer.h"
#include "gfx/spans.h"

// Each scene's set of copies, as the scene files name them.
namespace digit_scene {
float EyeDistance = 0;
void FillEllipse(int16_t cx, int16_t cy, int16_t rx, int16_t ry, uint8_t c, VirtualScreen t) {
  FillEllipseWith<DrawSpan, ComputedRoot>(cx, cy, rx, ry, c, t);
}
void FillCircle(int16_t cx, int16_t cy, int16_t r, uint8_t c, VirtualScreen t) {
  FillCircleWith<DrawSpan, ComputedRoot>(cx, cy, r, c, t);
}
void ProjectMesh(const MeshVertex* v, int16_t n, float a1, float a2, float a3, float scale) {
  ProjectMeshWith<EyeDistance>(v, n, a1, a2, a3, scale);
}
void DrawMesh(const MeshTriangle* t, int16_t n, int16_t x, int16_t y, uint8_t c, VirtualScreen s) {
  DrawMeshWith<FillTriangleBand254>(t, n, x, y, c, s);
}
void DrawTextMesh(std::string_view w, int16_t x, int16_t y, uint8_t c, float scale, int16_t advance,
                  VirtualScreen s) {
  DrawTextMeshWith<EyeDistance, FillTriangleBand254>(w, x, y, c, scale, advance, s);
}
}  // namespace digit_scene

namespace title_scene {
void ProjectMesh(const MeshVertex* v, int16_t n, float a1, float a2, float a3, float scale) {
  ProjectMeshWith<PerspectiveDistance>(v, n, a1, a2, a3, scale);
}
void DrawMesh(const MeshTriangle* t, int16_t n, int16_t x, int16_t y, uint8_t c, VirtualScreen s) {
  DrawMeshWith<FillTriangleBand>(t, n, x, y, c, s);
}
}  // namespace title_scene

uint16_t* RootTable = nullptr;
namespace cloud_scene {
void FillCircle(int16_t cx, int16_t cy, int16_t r, uint8_t c, VirtualScreen t) {
  FillCircleWith<AddSpanBand, TableRoot<RootTable>>(cx, cy, r, c, t);
}
}  // namespace cloud_scene

namespace greetings_scene {
float EyeDistance = 0;
void FillCircle(int16_t cx, int16_t cy, int16_t r, uint8_t c, VirtualScreen t) {
  FillCircleWith<FillSpanBandIfZero, ComputedRoot>(cx, cy, r, c, t);
}
void ProjectMesh(const MeshVertex* v, int16_t n, float a1, float a2, float a3, float scale) {
  ProjectMeshWith<EyeDistance>(v, n, a1, a2, a3, scale);
}
void DrawMesh(const MeshTriangle* t, int16_t n, int16_t x, int16_t y, uint8_t c, VirtualScreen s) {
  DrawMeshWith<FillTriangle>(t, n, x, y, c, s);
}
void DrawTextMesh(std::string_view w, int16_t x, int16_t y, uint8_t c, float scale, int16_t advance,
                  VirtualScreen s) {
  DrawTextMeshWith<EyeDistance, FillTriangle>(w, x, y, c, scale, advance, s);
}
}  // namespace greetings_scene

namespace {

std::vector<uint8_t> Buffer(uint8_t fill = 0) { return std::vector<uint8_t>(65536, fill); }

// The rows a drawing touched, and each row's first and last column.
struct Row {
  int y, left, right;
  bool operator==(const Row&) const = default;
};

std::vector<Row> Rows(const std::vector<uint8_t>& screen, uint8_t background = 0) {
  std::vector<Row> rows;
  for (int y = 0; y < 200; ++y) {
    int left = -1, right = -1;
    for (int x = 0; x < 320; ++x) {
      if (screen[y * 320 + x] == background) continue;
      if (left < 0) left = x;
      right = x;
    }
    if (left >= 0) rows.push_back({y, left, right});
  }
  return rows;
}

TEST(FillEllipse, RowsOfSmallAndDegenerateRadii) {
  struct Case {
    int16_t rx, ry;
    std::vector<Row> rows;
  };
  const Case cases[] = {
      {5, 1, {{100, 156, 164}}},
      {5, 0, {{100, 156, 164}}},
      {5, -3, {{100, 156, 164}}},
      {0, 1, {{100, 159, 161}}},
      // ry = 3: n = 2, q = 4; rows 1 and 2 take d = 3 and 1, h = trunc(2.5 sqrt d) = 4 and 2.
      {5, 3, {{98, 158, 162}, {99, 156, 164}, {100, 156, 164}, {101, 156, 164}, {102, 158, 162}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rx << " " << c.ry);
    auto screen = Buffer();
    digit_scene::FillEllipse(160, 100, c.rx, c.ry, 9, screen.data());
    EXPECT_EQ(Rows(screen), c.rows);
  }
}

TEST(FillEllipse, TheLowestHeightEnds) {
  // ry = -32768 makes n = 32767: a 16-bit row counter would wrap before passing it.
  auto screen = Buffer();
  digit_scene::FillEllipse(160, 100, 5, -32768, 9, screen.data());
  EXPECT_EQ(Rows(screen).size(), 200u);
}

TEST(FillCircle, RadiusTenHasSevenRowsEachSideOfTheMiddle) {
  auto screen = Buffer();
  digit_scene::FillCircle(160, 100, 10, 9, screen.data());
  const auto rows = Rows(screen);
  ASSERT_EQ(rows.size(), 15u);
  EXPECT_EQ(rows.front().y, 93);
  EXPECT_EQ(rows.back().y, 107);
  EXPECT_EQ(rows[7], (Row{100, 151, 169}));
  // Rows pair up about the middle.
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(rows[i].left, rows[14 - i].left);
    EXPECT_EQ(rows[i].right, rows[14 - i].right);
  }
}

TEST(FillCircle, EachSceneWritesWithItsOwnSpan) {
  // The digit scene overwrites anywhere on screen.
  auto screen = Buffer(7);
  digit_scene::FillCircle(160, 10, 10, 9, screen.data());
  EXPECT_EQ(screen[10 * 320 + 160], 9);
  EXPECT_EQ(screen[5 * 320 + 160], 9);

  // The greetings scene fills only pixels that are 0, and only in the band.
  screen = Buffer();
  screen[100 * 320 + 160] = 3;
  greetings_scene::FillCircle(160, 100, 10, 9, screen.data());
  greetings_scene::FillCircle(160, 25, 10, 9, screen.data());
  EXPECT_EQ(screen[100 * 320 + 160], 3);
  EXPECT_EQ(screen[100 * 320 + 161], 9);
  EXPECT_EQ(Rows(screen).front().y, 30);

  // The cloud scene adds in the band and takes its roots from RootTable: a table of zeros
  // leaves one pixel on every row off the middle.
  std::vector<uint16_t> roots(kRootTableEntries, 0);
  RootTable = roots.data();
  screen = Buffer();
  screen[100 * 320 + 160] = 1;  // a pixel of 1 counts as 129
  cloud_scene::FillCircle(160, 100, 10, 12, screen.data());
  EXPECT_EQ(screen[100 * 320 + 160], 141);
  EXPECT_EQ(screen[100 * 320 + 161], 12);
  EXPECT_EQ(Rows(screen)[0], (Row{93, 160, 160}));
  for (int k = 0; k < kRootTableEntries; ++k) roots[k] = uint16_t(std::sqrt(double(k)));
  screen = Buffer();
  cloud_scene::FillCircle(160, 100, 10, 12, screen.data());
  EXPECT_EQ(Rows(screen).size(), 15u);
  RootTable = nullptr;
}

TEST(PlotTexel, OffsetsWrapAt16Bits) {
  struct Case {
    int16_t column, row;
    int offset;
  };
  for (const Case& c : {Case{3, 2, 2 * 256 + 3}, Case{0, 256, 0}, Case{256, 4, 5 * 256},
                        Case{-1, 0, 65535}, Case{5, -1, 65280 + 5}}) {
    SCOPED_TRACE(c.offset);
    auto texture = Buffer();
    PlotTexel(c.column, c.row, 42, texture.data());
    EXPECT_EQ(texture[c.offset], 42);
    EXPECT_EQ(std::count(texture.begin(), texture.end(), 42), 1);
  }
}

TEST(FillRect, InclusiveEndsAndEmptyWhenReversed) {
  struct Case {
    int16_t x1, y1, x2, y2;
    int texels;
  };
  for (const Case& c :
       {Case{4, 4, 4, 4, 1}, Case{5, 4, 4, 4, 0}, Case{4, 5, 4, 4, 0}, Case{2, 3, 6, 7, 25}}) {
    auto texture = Buffer();
    FillRect(c.x1, c.y1, c.x2, c.y2, 62, texture.data());
    EXPECT_EQ(std::count(texture.begin(), texture.end(), 62), c.texels);
  }
  auto texture = Buffer();
  FillRect(254, 0, 257, 0, 62, texture.data());
  EXPECT_EQ(texture[254], 62);
  EXPECT_EQ(texture[257], 62);  // column 257 spills into row 1, column 1
}

TEST(ProjectMesh, AllAnglesZeroLeavesTheMeshUnmirrored) {
  const MeshVertex vertices[] = {{10, 0, 0}, {0, 10, 0}, {0, 0, 0}};
  digit_scene::EyeDistance = 1000.0f;
  digit_scene::ProjectMesh(vertices, 3, 0, 0, 0, 1.0f);
  EXPECT_NEAR(ProjectedVertices[0].x, 10, 1e-4);  // +x to the right
  EXPECT_NEAR(ProjectedVertices[0].y, 0, 1e-4);
  EXPECT_NEAR(ProjectedVertices[1].x, 0, 1e-4);
  EXPECT_NEAR(ProjectedVertices[1].y, 10, 1e-4);  // +y downward
  // The z3 - D divide: a point nearer the eye (z3 > 0) comes out larger.
  const MeshVertex near[] = {{10, 0, 500}};
  digit_scene::ProjectMesh(near, 1, 0, 0, 0, 1.0f);
  EXPECT_NEAR(ProjectedVertices[0].x, 20, 1e-3);
}

TEST(ProjectMesh, TheTiltedGlyphStandsUpright) {
  // The 3D text's tilt (90, 0, 0): glyph z goes up the screen, glyph x to the right.
  const GlyphMesh& l = *FindGlyph('l');
  greetings_scene::EyeDistance = 1000.0f;
  greetings_scene::ProjectMesh(l.vertices, int16_t(l.nv), 90, 0, 0, 0.5f);
  EXPECT_LT(ProjectedVertices[1].y, ProjectedVertices[4].y);  // top above the foot
  EXPECT_GT(ProjectedVertices[3].x, ProjectedVertices[0].x);  // foot to the right
  EXPECT_NEAR(ProjectedVertices[1].y, -0.7071 * 61 * 1000 / (1000 - 0.7071 * 61) * 0.5, 0.01);
}

TEST(ProjectMesh, EachSceneUsesItsOwnDistance) {
  const MeshVertex vertices[] = {{10, 0, 300}};
  digit_scene::EyeDistance = 1000.0f;
  greetings_scene::EyeDistance = 500.0f;
  PerspectiveDistance = 2000.0f;
  digit_scene::ProjectMesh(vertices, 1, 0, 0, 0, 1.0f);
  EXPECT_NEAR(ProjectedVertices[0].x, 10 * 1000.0 / 700, 1e-4);
  greetings_scene::ProjectMesh(vertices, 1, 0, 0, 0, 1.0f);
  EXPECT_NEAR(ProjectedVertices[0].x, 10 * 500.0 / 200, 1e-4);
  title_scene::ProjectMesh(vertices, 1, 0, 0, 0, 1.0f);
  EXPECT_NEAR(ProjectedVertices[0].x, 10 * 2000.0 / 1700, 1e-4);
}

TEST(DrawMesh, EachSceneFillsWithItsOwnTriangle) {
  const MeshVertex vertices[] = {{-20, 0, 0}, {20, 0, 0}, {0, -30, 0}};
  const MeshTriangle triangles[] = {{0, 1, 2}};
  digit_scene::EyeDistance = 1000.0f;
  digit_scene::ProjectMesh(vertices, 3, 0, 0, 0, 1.0f);

  // Digit scene: only pixels equal to 254, band rows only.
  auto screen = Buffer();
  std::fill(screen.begin() + 95 * 320, screen.begin() + 100 * 320, 254);
  digit_scene::DrawMesh(triangles, 1, 160, 100, 253, screen.data());
  EXPECT_EQ(screen[97 * 320 + 160], 253);
  EXPECT_EQ(screen[90 * 320 + 160], 0);

  // Title scene: overwrites, band rows only; greetings scene: overwrites on rows 1..196.
  screen = Buffer();
  title_scene::DrawMesh(triangles, 1, 160, 40, 12, screen.data());
  EXPECT_EQ(Rows(screen).front().y, 31);
  screen = Buffer();
  greetings_scene::DrawMesh(triangles, 1, 160, 40, 12, screen.data());
  EXPECT_EQ(Rows(screen).front().y, 10);
  EXPECT_EQ(Rows(screen).back().y, 40);
}

TEST(DrawTextMesh, PositionsAdvanceOverGapsAndTheFirstLetterSitsOneAdvanceIn) {
  greetings_scene::EyeDistance = 1000.0f;
  const auto draw = [](std::string_view word, int16_t x) {
    auto screen = Buffer();
    greetings_scene::DrawTextMesh(word, x, 100, 40, 0.5f, 30, screen.data());
    return screen;
  };
  auto expected = draw("a", 30);
  const auto b = draw("b", 90);
  for (int i = 0; i < 64000; ++i) expected[i] = std::max(expected[i], b[i]);
  EXPECT_EQ(draw("a b", 30), expected);
  EXPECT_EQ(draw("aqb", 30), expected);
  EXPECT_EQ(draw("aAb", 30), expected);
  EXPECT_EQ(draw("a", 0), draw("?a", -30));
  EXPECT_EQ(draw("", 30), Buffer());
  EXPECT_EQ(draw("q q", 30), Buffer());
  // The digit scene's letters show only on pixels equal to 254.
  auto screen = Buffer();
  digit_scene::EyeDistance = 1000.0f;
  digit_scene::DrawTextMesh("m", 0, 100, 253, 0.5f, 30, screen.data());
  EXPECT_EQ(std::count(screen.begin(), screen.end(), 253), 0);
}

}  // namespace

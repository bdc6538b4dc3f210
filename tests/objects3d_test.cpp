// The 3D pipeline: angle unit, rotation, the built-in tables, front-face selection of the
// barrel and the cube, cube outlines by mode, the lit mesh's shades and off-screen reject, and
// the untilted band.
// The spiked-cube wireframe is checked by eye on the pictures3d sheet.
#include "gfx/objects3d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "gfx/rasterizer.h"

namespace {

constexpr uint8_t kBackground = 77;

std::vector<uint8_t> Buffer(uint8_t fill) { return std::vector<uint8_t>(65536, fill); }
std::vector<uint8_t> Texture(uint8_t texel) { return std::vector<uint8_t>(65536, texel); }

TEST(Objects3d, AngleUnitIsTheHalfDegree) {
  EXPECT_FLOAT_EQ(AngleToRadians(180), 1.5707963f);
  EXPECT_FLOAT_EQ(AngleToRadians(720), 6.2831853f);
  EXPECT_EQ(AngleToRadians(0), 0.0f);
}

TEST(Objects3d, RotateXYZ) {
  const Point3 same = RotateXYZ(0, 0, 0, 1.5f, -2.25f, 3.0f);
  EXPECT_EQ(same.x, 1.5f);
  EXPECT_EQ(same.y, -2.25f);
  EXPECT_EQ(same.z, 3.0f);
  // b = 90 degrees turns x into z.
  const Point3 turned = RotateXYZ(0, AngleToRadians(180), 0, 1, 0, 0);
  EXPECT_NEAR(turned.x, 0, 1e-6);
  EXPECT_NEAR(turned.y, 0, 1e-6);
  EXPECT_NEAR(turned.z, 1, 1e-6);
  // Then c turns (x, y) and a turns (y, z): (0, 1, 0) by c = 90 degrees goes to x = 1.
  const Point3 byC = RotateXYZ(0, 0, AngleToRadians(180), 0, 1, 0);
  EXPECT_NEAR(byC.x, 1, 1e-6);
  EXPECT_NEAR(byC.y, 0, 1e-6);
  const Point3 byA = RotateXYZ(AngleToRadians(180), 0, 0, 0, 0, 1);
  EXPECT_NEAR(byA.y, 1, 1e-6);
  EXPECT_NEAR(byA.z, 0, 1e-6);
}

TEST(Objects3d, BuiltInTables) {
  EXPECT_FLOAT_EQ(BarrelVertices[0].x, -87.193f);
  EXPECT_FLOAT_EQ(BarrelVertices[0].y, -103.509f);
  EXPECT_FLOAT_EQ(BarrelVertices[11].x, 75.228f);
  EXPECT_FLOAT_EQ(BarrelVertices[11].z, 115.174f);
  EXPECT_FLOAT_EQ(BarrelVertices[31].y, 121.860f);
  EXPECT_FLOAT_EQ(BarrelVertices[31].z, -82.588f);
  EXPECT_EQ(BarrelFaces[0], (MeshFace{0, 7, 6}));
  EXPECT_EQ(BarrelFaces[6], (MeshFace{0, 1, 9}));
  EXPECT_EQ(BarrelFaces[7], (MeshFace{0, 9, 8}));
  EXPECT_EQ(BarrelFaces[20], (MeshFace{7, 0, 8}));
  EXPECT_EQ(BarrelFaces[52], (MeshFace{23, 16, 24}));
  EXPECT_EQ(BarrelFaces[53], (MeshFace{23, 24, 31}));
  EXPECT_EQ(BarrelFaces[59], (MeshFace{26, 27, 25}));
  // The star path: six spikes of four (tip, corner, corner) groups.
  EXPECT_EQ(StarPoints[0].y, -40);
  EXPECT_EQ(StarPoints[12].y, 40);
  EXPECT_EQ(StarPoints[24].x, 40);
  EXPECT_EQ(StarPoints[36].x, -40);
  EXPECT_EQ(StarPoints[48].z, -40);
  EXPECT_EQ(StarPoints[60].z, 40);
  EXPECT_EQ(StarPoints[71].x, -10);
  EXPECT_EQ(StarPoints[71].y, -10);
  EXPECT_EQ(StarPoints[71].z, 10);
  EXPECT_EQ(StarPoints[4].x, 10);
  EXPECT_EQ(StarPoints[4].z, -10);
  SetBandCorners();
  EXPECT_EQ(BandCorners[1].x, 320);
  EXPECT_EQ(BandCorners[1].y, 170);
  EXPECT_EQ(BandCorners[3].y, 30);
}

class Cube : public ::testing::Test {
 protected:
  void SetUp() override {
    QuadClipTop = 0;
    QuadClipBottom = 199;
    CubeVertices = {{{-1, -1, -1}, {-1, -1, 1}, {-1, 1, -1}, {-1, 1, 1},
                     {1, -1, -1}, {1, -1, 1}, {1, 1, -1}, {1, 1, 1}}};
    CubeTexExtent = {255, 255, 255, 255};
    PerspectiveDistance = 10.0f;
  }
  std::vector<uint8_t> texture = Texture(50);
  std::vector<uint8_t> screen = Buffer(kBackground);
};

// Straight on, only the near face (z = -1) faces the viewer: every textured pixel carries
// one shade, and the far face, seen from behind, would carry another.
TEST_F(Cube, OnlyFrontFacesAreDrawn) {
  for (float b : {0.0f, 360.0f}) {
    SCOPED_TRACE(b);
    screen = Buffer(kBackground);
    ProjectCube(0, AngleToRadians(b), 0, 60.0f);
    DrawCube(160, 100, 1.0f, kQuadShaded, texture.data(), screen.data());
    std::set<uint8_t> values;
    for (int i = 0; i < 64000; ++i) {
      if (screen[i] != kBackground && screen[i] != 0) values.insert(screen[i]);
    }
    ASSERT_EQ(values.size(), 1u);
    EXPECT_GT(*values.begin(), 50 + 128);
  }
}

TEST_F(Cube, OutlinesInColourZeroOnlyInMode3) {
  ProjectCube(0, 0, 0, 60.0f);
  DrawCube(160, 100, 1.0f, kQuadMasked, texture.data(), screen.data());
  EXPECT_EQ(std::count(screen.begin(), screen.begin() + 64000, 0), 0);
  EXPECT_EQ(screen[100 * 320 + 160], 50);

  screen = Buffer(kBackground);
  DrawCube(160, 100, 1.0f, kQuadShaded, texture.data(), screen.data());
  // The middle row: the face runs between two outline pixels.
  const uint8_t* row = &screen[100 * 320];
  const int left =
      int(std::find_if(row, row + 320, [](uint8_t p) { return p != kBackground; }) - row);
  const int right = 319 - int(std::find_if(std::make_reverse_iterator(row + 320),
                                           std::make_reverse_iterator(row),
                                           [](uint8_t p) { return p != kBackground; }) -
                              std::make_reverse_iterator(row + 320));
  ASSERT_LT(left, 160);
  ASSERT_GT(right, 160);
  EXPECT_EQ(row[left], 0);
  EXPECT_EQ(row[right], 0);
  EXPECT_NE(row[160], 0);
}

// Over texels of 0 a pixel shows its face's shade (0..60) plus 10 for each outline drawn over
// it (many only where the fans of the end caps meet); a back face's negative shade would wrap
// whole areas to 196..255.
TEST(Objects3d, BarrelDrawsNoBackFace) {
  QuadClipTop = 0;
  QuadClipBottom = 199;
  PerspectiveDistance = -300.0f;
  const auto texture = Texture(0);
  for (float a : {0.0f, 100.0f, 250.0f, 500.0f}) {
    SCOPED_TRACE(a);
    auto screen = Buffer(0);
    ProjectBarrel(AngleToRadians(a), AngleToRadians(2 * a), 0, 0.3f);
    DrawBarrel(160, 100, 1.0f, kQuadShaded, texture.data(), screen.data());
    const auto drawn =
        std::count_if(screen.begin(), screen.begin() + 64000, [](uint8_t p) { return p != 0; });
    const auto wrapped =
        std::count_if(screen.begin(), screen.begin() + 64000, [](uint8_t p) { return p >= 196; });
    EXPECT_GT(drawn, 500);
    EXPECT_LT(wrapped, 10);
  }
}

class ShadedMesh : public ::testing::Test {
 protected:
  // Every face is the same triangle, (0,0) (10,0) (0,10) on screen, normal (0, 0, -100).
  void SetUp() override {
    faces.assign(kShadedMeshFaceCount, MeshFace{0, 1, 2});
    ProjectedVertices[0] = {0, 0, 3};
    ProjectedVertices[1] = {10, 0, 3};
    ProjectedVertices[2] = {0, 10, 3};
  }
  void Draw(int16_t cx, int16_t cy) {
    DrawShadedMesh(cx, cy, 128, screen.data(), faces.data(), keys.data(), order.data(),
                   shade.data());
  }
  std::vector<MeshFace> faces;
  std::vector<int16_t> keys = std::vector<int16_t>(kShadedMeshFaceCount, -7);
  std::vector<int16_t> order = std::vector<int16_t>(kShadedMeshFaceCount, -7);
  std::vector<int16_t> shade = std::vector<int16_t>(kShadedMeshFaceCount, -7);
  std::vector<uint8_t> screen = Buffer(0);
};

TEST_F(ShadedMesh, FaceShadeOfAUnitLight) {
  struct Case {
    Point3 light;
    int16_t expected;
  };
  for (const Case& c :
       {Case{{0, 0, 1}, 20}, Case{{0, 0, -1}, 0}, Case{{1, 0, 0}, 0}, Case{{0, 1, 0}, 0}}) {
    SCOPED_TRACE(c.expected);
    LightVector = c.light;
    Draw(160, 100);
    EXPECT_EQ(shade[0], c.expected);
    EXPECT_EQ(shade[415], c.expected);
    EXPECT_EQ(keys[0], 3);  // (3 + 3 + 3) / 3
    EXPECT_EQ(screen[102 * 320 + 162], 128 + c.expected);
  }
}

TEST_F(ShadedMesh, EveryFaceOffScreenDrawsNothing) {
  LightVector = {0, 0, 1};
  for (const auto& [cx, cy] :
       {std::pair<int16_t, int16_t>{320, 100}, {-11, 100}, {160, 200}, {160, -11}}) {
    Draw(cx, cy);
  }
  EXPECT_EQ(std::count(screen.begin(), screen.end(), 0), 65536);
  EXPECT_EQ(order[0], -7);
  EXPECT_EQ(keys[0], -7);
}

TEST_F(ShadedMesh, BackFacesAreSkipped) {
  faces.assign(kShadedMeshFaceCount, MeshFace{0, 2, 1});
  LightVector = {0, 0, 1};
  Draw(160, 100);
  EXPECT_EQ(std::count(screen.begin(), screen.end(), 0), 65536);
}

TEST(Objects3d, UntiltedBandFillsRows30To170) {
  SetBandCorners();
  auto screen = Buffer(0);
  DrawTiltedBand(0, 0, 0, 40, screen.data());
  for (int y = 0; y < 200; ++y) {
    const int expected = (y >= 30 && y <= 170) ? 320 : 0;
    EXPECT_EQ(std::count(&screen[y * 320], &screen[y * 320 + 320], 40), expected) << "row " << y;
  }
}

}  // namespace

// The built-in 3D objects: the barrel's rings and faces, the spiked cube's path, the cube's
// faces, and the scene-set cube corners, texture extent and band corners.
#include <array>
#include <cstdint>

#include "gfx/objects3d.h"

namespace {

struct Octagon {
  std::array<float, 8> x, z;
};

// Corners k = 0..7 of the octagons of the end rings and of the middle rings.
constexpr Octagon kCapOctagon = {
    {-87.193f, -87.193f, -63.268f, 56.348f, 80.273f, 80.273f, 56.348f, -63.268f},
    {-55.059f, 55.059f, 82.588f, 82.588f, 55.059f, -55.059f, -82.588f, -82.588f}};
constexpr Octagon kMiddleOctagon = {
    {-115.513f, -115.513f, -82.148f, 75.228f, 108.593f, 108.593f, 75.228f, -82.148f},
    {-76.783f, 76.783f, 115.174f, 115.174f, 76.783f, -76.783f, -115.174f, -115.174f}};
constexpr std::array<float, 4> kRingHeights = {-103.509f, -62.850f, 78.894f, 121.860f};

constexpr std::array<Point3, kBarrelVertexCount> MakeBarrelVertices() {
  std::array<Point3, kBarrelVertexCount> vertices{};
  for (int r = 0; r < 4; ++r) {
    const Octagon& octagon = (r == 0 || r == 3) ? kCapOctagon : kMiddleOctagon;
    for (int k = 0; k < 8; ++k) vertices[8 * r + k] = {octagon.x[k], kRingHeights[r], octagon.z[k]};
  }
  return vertices;
}

constexpr std::array<MeshFace, kBarrelFaceCount> MakeBarrelFaces() {
  std::array<MeshFace, kBarrelFaceCount> faces{};
  int n = 0;
  for (const MeshFace& face : {MeshFace{0, 7, 6}, MeshFace{1, 0, 6}, MeshFace{1, 6, 5},
                               MeshFace{1, 5, 4}, MeshFace{1, 4, 3}, MeshFace{1, 3, 2}}) {
    faces[n++] = face;
  }
  // The bands between ring r and ring r + 1, two triangles per octagon side.
  for (uint16_t b = 0; b <= 16; b += 8) {
    for (uint16_t k = 0; k < 8; ++k) {
      const uint16_t next = (k + 1) % 8;
      faces[n++] = {uint16_t(b + k), uint16_t(b + next), uint16_t(b + 8 + next)};
      faces[n++] = {uint16_t(b + k), uint16_t(b + 8 + next), uint16_t(b + 8 + k)};
    }
  }
  for (const MeshFace& face : {MeshFace{30, 31, 24}, MeshFace{30, 24, 25}, MeshFace{29, 30, 25},
                               MeshFace{28, 29, 25}, MeshFace{27, 28, 25}, MeshFace{26, 27, 25}}) {
    faces[n++] = face;
  }
  return faces;
}

// One spike: its tip and the four corner pairs of the cube face it stands on.
struct Spike {
  StarPoint tip;
  std::array<StarPoint, 8> corners;
};

// In path order: -y, +y, +x, -x, -z, +z.
constexpr std::array<Spike, 6> kSpikes = {{
    {{0, -40, 0},
     {{{10, -10, 10}, {-10, -10, 10}, {10, -10, -10}, {10, -10, 10},
       {-10, -10, -10}, {-10, -10, 10}, {10, -10, -10}, {-10, -10, -10}}}},
    {{0, 40, 0},
     {{{10, 10, 10}, {-10, 10, 10}, {10, 10, -10}, {10, 10, 10},
       {-10, 10, -10}, {-10, 10, 10}, {10, 10, -10}, {-10, 10, -10}}}},
    {{40, 0, 0},
     {{{10, 10, 10}, {10, -10, 10}, {10, 10, -10}, {10, 10, 10},
       {10, -10, -10}, {10, -10, 10}, {10, 10, -10}, {10, -10, -10}}}},
    {{-40, 0, 0},
     {{{-10, 10, 10}, {-10, -10, 10}, {-10, 10, -10}, {-10, 10, 10},
       {-10, -10, -10}, {-10, -10, 10}, {-10, 10, -10}, {-10, -10, -10}}}},
    {{0, 0, -40},
     {{{10, 10, -10}, {10, -10, -10}, {-10, 10, -10}, {10, 10, -10},
       {-10, -10, -10}, {10, -10, -10}, {-10, 10, -10}, {-10, -10, -10}}}},
    {{0, 0, 40},
     {{{10, 10, 10}, {10, -10, 10}, {-10, 10, 10}, {10, 10, 10},
       {-10, -10, 10}, {10, -10, 10}, {-10, 10, 10}, {-10, -10, 10}}}},
}};

// Each spike as four (tip, corner, corner) groups.
constexpr std::array<StarPoint, kStarPointCount> MakeStarPoints() {
  std::array<StarPoint, kStarPointCount> points{};
  int n = 0;
  for (const Spike& spike : kSpikes) {
    for (int group = 0; group < 4; ++group) {
      points[n++] = spike.tip;
      points[n++] = spike.corners[2 * group];
      points[n++] = spike.corners[2 * group + 1];
    }
  }
  return points;
}

}  // namespace

const std::array<Point3, kBarrelVertexCount> BarrelVertices = MakeBarrelVertices();
const std::array<MeshFace, kBarrelFaceCount> BarrelFaces = MakeBarrelFaces();
const std::array<StarPoint, kStarPointCount> StarPoints = MakeStarPoints();
const std::array<CubeFace, 6> CubeFaces = {{
    {0, 3, 1, 2}, {0, 5, 4, 1}, {0, 6, 2, 4}, {6, 3, 2, 7}, {3, 5, 1, 7}, {4, 7, 6, 5}}};

std::array<Point3, 8> CubeVertices{};
std::array<uint8_t, 4> CubeTexExtent{};
std::array<BandPoint, 4> BandCorners{};

void SetBandCorners() { BandCorners = {{{0, 30}, {320, 170}, {0, 170}, {320, 30}}}; }

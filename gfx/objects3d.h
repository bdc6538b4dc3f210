// The small 3D pipeline and the object renderers built on it: the one rotation everything
// shares, the half-degree angle unit, two perspective projectors and the five renderers (barrel,
// spiked-cube wireframe, textured cube, lit ring mesh, tilting letterbox band).
// Pixels are left to the fillers and lines; the object tables live in object_tables.cpp.
#pragma once

#include <array>
#include <cstdint>

#include "gfx/screen.h"

// A point or direction in single precision.
struct Point3 {
  float x, y, z;
};

// The six cosines and sines of one rotation, each rounded to single precision; evaluated once
// per call of an outer routine and applied to every point.
struct RotationSines {
  float cosA, sinA, cosB, sinB, cosC, sinC;
};

// Scene angles are half-degrees, 720 to a turn; returns radians as a single.
float AngleToRadians(float x);

// cos and sin of the three angles (radians).
RotationSines RotationFor(float a, float b, float c);
// The shared rotation: about y by b, then z by c, then x by a; returns (x2, y3, z3).
Point3 RotateXYZ(const RotationSines& rotation, float x, float y, float z);
// The same for one point, computing the sines itself.
Point3 RotateXYZ(float a, float b, float c, float x, float y, float z);

// Distance D of the z3 + D projectors (ProjectBarrel, ProjectCube); the scene sets it.
extern float PerspectiveDistance;
constexpr int kProjectedVertexCount = 216;
// Shared scratch of projected points: one object's points are valid at a time.
extern std::array<Point3, kProjectedVertexCount> ProjectedVertices;
// The light direction written by RotateLight and read by DrawShadedMesh.
extern Point3 LightVector;

using MeshFace = std::array<uint16_t, 3>;  // three vertex numbers
using CubeFace = std::array<uint16_t, 4>;  // traced as f0 -> f2 -> f1 -> f3

struct StarPoint {
  int16_t x, y, z;
};

struct BandPoint {
  int16_t x, y;
};

constexpr int kBarrelVertexCount = 32;
constexpr int kBarrelFaceCount = 60;
constexpr int kStarPointCount = 72;
constexpr int kShadedMeshVertexCount = 216;
constexpr int kShadedMeshFaceCount = 416;

// Four rings of eight, ring r holding vertices 8r..8r+7.
extern const std::array<Point3, kBarrelVertexCount> BarrelVertices;
// The two end caps and the three bands, in drawing order.
extern const std::array<MeshFace, kBarrelFaceCount> BarrelFaces;
// One open path over the six spikes of the spiked cube.
extern const std::array<StarPoint, kStarPointCount> StarPoints;
// The six faces of the cube.
extern const std::array<CubeFace, 6> CubeFaces;
// The eight cube corners; the scene fills them.
extern std::array<Point3, 8> CubeVertices;
// Texture extent of a cube face: u of corner 2, u and v of corner 3, v of corner 4.
extern std::array<uint8_t, 4> CubeTexExtent;
// The corners of the letterbox band, set once at program start by SetBandCorners.
extern std::array<BandPoint, 4> BandCorners;

// Program start-up: (0, 30), (320, 170), (0, 170), (320, 30).
void SetBandCorners();

// ProjectedVertices 0..31 from BarrelVertices: rotate, then x2 * D / (z3 + D) * s.
void ProjectBarrel(float a, float b, float c, float s);
// ProjectedVertices 0..7 from CubeVertices, as ProjectBarrel.
void ProjectCube(float a, float b, float c, float s);
// The projected barrel: front faces textured (FillTexQuad mode) and outlined additively.
void DrawBarrel(int16_t cx, int16_t cy, float k, int16_t mode, const uint8_t* texture,
                VirtualScreen destination);
// The projected cube: front faces textured with CubeTexExtent; mode 3 also outlines in colour 0.
void DrawCube(int16_t cx, int16_t cy, float k, int16_t mode, const uint8_t* texture,
              VirtualScreen destination);
// The spiked-cube path, rotated and scaled (no perspective), as 70 additive lines.
void DrawStarWire(int16_t cx, int16_t cy, uint8_t value, float a, float b, float c, float s,
                  VirtualScreen destination);
// LightVector = the direction (x, y, z) rotated by (a, b, c).
void RotateLight(float a, float b, float c, float x, float y, float z);
// ProjectedVertices 0..215 from the scene's mesh: translate, rotate, divide by z3 - e, scale;
// every coordinate truncated to an integer value.
void ProjectShadedMesh(float a, float b, float c, float s, float e, float tx, float ty, float tz,
                       const Point3* vertices);
// The projected mesh's visible front faces, lit by LightVector, sorted by depth and filled in
// the band (colour base + shade); the three work arrays hold 416 entries each.
void DrawShadedMesh(int16_t cx, int16_t cy, uint8_t colourBase, VirtualScreen destination,
                    const MeshFace* faces, int16_t* faceKeys, int16_t* faceOrder,
                    int16_t* faceShade);
// The letterbox band rotated about the screen centre (no perspective), in one colour.
void DrawTiltedBand(float a, float b, float c, uint8_t colour, VirtualScreen destination);

// The 3D pipeline and the object renderers. Variables are singles, every expression is
// evaluated in extended precision and stored back to a single, as on the coprocessor.
#include "gfx/objects3d.h"


#include "gfx/rasterizer.h"
#include "gfx/real_coord.h"
#include "gfx/spans.h"
#include "runtime/extended.h"
#include "runtime/sine_cosine.h"
#include "runtime/single_products.h"

using Real = Extended;

// While this holds its initial 0, the projected x and y have a zero factor, so a scene has to set
// it before ProjectBarrel or ProjectCube.
float PerspectiveDistance = 0.0f;
// Sized for the 216 vertices of the shaded mesh. Glyph letters are projected into it too, so
// drawing text between a Project call and its Draw call replaces the object's points.
std::array<Point3, kProjectedVertexCount> ProjectedVertices{};
Point3 LightVector{};

// The factor is pi / 360: 180 units give about 1.5708, a quarter turn.
float AngleToRadians(float x) { return static_cast<float>(Real{x} * 0.00872664625_x); }

RotationSines RotationFor(float a, float b, float c) {
  // The values must follow the field order of RotationSines; since all six are floats, a swapped
  // pair would still compile.
  return {static_cast<float>(Cos(Real{a})), static_cast<float>(Sin(Real{a})),
          static_cast<float>(Cos(Real{b})), static_cast<float>(Sin(Real{b})),
          static_cast<float>(Cos(Real{c})), static_cast<float>(Sin(Real{c}))};
}

Point3 RotateXYZ(const RotationSines& r, float x, float y, float z) {
  // Each line is float(Real{cos} * u -/+ Real{sin} * v).
  const float x1 = SingleOfProductDifference(r.cosB, x, r.sinB, z);
  // Both x1 and z1 come from the untouched x and z. With b a quarter turn and a = c = 0, (1, 0, 0)
  // becomes (0, 0, 1), apart from rounding.
  const float z1 = SingleOfProductSum(r.sinB, x, r.cosB, z);
  const float x2 = SingleOfProductSum(r.cosC, x1, r.sinC, y);
  const float y2 = SingleOfProductDifference(r.cosC, y, r.sinC, x1);
  const float z3 = SingleOfProductDifference(r.cosA, z1, r.sinA, y2);
  const float y3 = SingleOfProductSum(r.sinA, z1, r.cosA, y2);
  return {x2, y3, z3};
}

// Works out six sines and cosines for a single point; loops call RotationFor once and use the
// other overload.
Point3 RotateXYZ(float a, float b, float c, float x, float y, float z) {
  return RotateXYZ(RotationFor(a, b, c), x, y, z);
}

namespace {

// Barrel and cube: the same z3 + D projector over two point sets.
void ProjectPoints(const Point3* points, int count, float a, float b, float c, float s) {
  const RotationSines rotation = RotationFor(a, b, c);
  const float d = PerspectiveDistance;
  for (int i = 0; i < count; ++i) {
    const Point3 p = RotateXYZ(rotation, points[i].x, points[i].y, points[i].z);
    // Only x and y get the perspective divide; z is merely scaled. With D = 100, s = 2 and z3 =
    // 100, an x2 of 50 gives 50 * 100 / 200 * 2 = 50, and z is stored as 200. The sum z3 + D must
    // not be zero.
    ProjectedVertices[i] = {static_cast<float>(Real{p.x} * d / (Real{p.z} + d) * s),
                            static_cast<float>(Real{p.y} * d / (Real{p.z} + d) * s),
                            static_cast<float>(Real{p.z} * s)};
  }
}

Point3 Difference(const Point3& p, const Point3& q) {
  return {static_cast<float>(Real{p.x} - q.x), static_cast<float>(Real{p.y} - q.y),
          static_cast<float>(Real{p.z} - q.z)};
}

// Swapping the arguments negates the result, so the edge order at the callers decides which side
// of a face counts as its front.
Point3 Cross(const Point3& a, const Point3& b) {
  return {static_cast<float>(Real{a.y} * b.z - Real{a.z} * b.y),
          static_cast<float>(Real{a.z} * b.x - Real{a.x} * b.z),
          static_cast<float>(Real{a.x} * b.y - Real{a.y} * b.x)};
}

Real Length(const Point3& n) { return Sqrt(Real{n.x} * n.x + Real{n.y} * n.y + Real{n.z} * n.z); }

// The front-face test of the barrel and the shaded mesh: -4 nz plus N . A, where A is an edge
// N was built from (so that term is only rounding noise).
bool FacesViewer(const Point3& n, const Point3& a) {
  // The comparison is strict, so a face collapsed to a line or point, with N = 0, is dropped.
  return -4 * Real{n.z} + Real{n.x} * a.x + Real{n.y} * a.y + Real{n.z} * a.z > 0;
}

// The barrel's and the cube's shade: -4 nz / (4 |N| + 10).
float FaceLight(const Point3& n) {
  // The 10 keeps the divisor above zero for N = 0 and dims small faces: N = (0, 0, -100) gives 400
  // / 410, about 0.98, but (0, 0, -1) only 4 / 14, about 0.29.
  return static_cast<float>(-4 * Real{n.z} / (4 * Length(n) + 10));
}

struct ScreenPoint {
  int16_t x, y;
};

// Round(k * P) + (cx, cy); 16-bit sums.
ScreenPoint RoundedOnScreen(const Point3& p, float k, int16_t cx, int16_t cy) {
  return {static_cast<int16_t>(RoundToCoord(Real{k} * p.x) + cx),
          static_cast<int16_t>(RoundToCoord(Real{k} * p.y) + cy)};
}

}  // namespace

void ProjectBarrel(float a, float b, float c, float s) {
  ProjectPoints(BarrelVertices.data(), kBarrelVertexCount, a, b, c, s);
}

void ProjectCube(float a, float b, float c, float s) {
  ProjectPoints(CubeVertices.data(), 8, a, b, c, s);
}

// Expects ProjectBarrel's points still in ProjectedVertices. Faces are drawn in table order
// without a depth sort, so the facing test alone removes hidden ones.
void DrawBarrel(int16_t cx, int16_t cy, float k, int16_t mode, const uint8_t* texture,
                VirtualScreen destination) {
  const auto& p = ProjectedVertices;
  for (const MeshFace& face : BarrelFaces) {
    const Point3 a = Difference(p[face[2]], p[face[0]]);
    const Point3 b = Difference(p[face[1]], p[face[0]]);
    const Point3 n = Cross(a, b);
    if (!FacesViewer(n, a)) continue;
    const float shade = FaceLight(n);
    const ScreenPoint v0 = RoundedOnScreen(p[face[0]], k, cx, cy);
    const ScreenPoint v1 = RoundedOnScreen(p[face[1]], k, cx, cy);
    const ScreenPoint v2 = RoundedOnScreen(p[face[2]], k, cx, cy);
    // The triangle goes in as a quad whose fourth corner repeats v0. The shade byte runs from 0 to
    // 60; a FaceLight of 0.9756 gives 58.
    FillTexQuad(v0.x, v0.y, v2.x, v2.y, v1.x, v1.y, v0.x, v0.y, 0, 0, 255, 0, 255, 255, 0, 255,
                texture, destination, mode, static_cast<uint8_t>(Trunc64(60 * Real{shade})));
    // Each visible face adds its own outline, so an edge shared by two visible faces is brightened
    // twice.
    AddLine(v0.x, v0.y, v2.x, v2.y, 10, destination);
    AddLine(v1.x, v1.y, v0.x, v0.y, 10, destination);
    // The quad's fourth side, which has both ends at v0.
    AddLine(v0.x, v0.y, v0.x, v0.y, 10, destination);
    AddLine(v2.x, v2.y, v1.x, v1.y, 10, destination);
  }
}

void DrawCube(int16_t cx, int16_t cy, float k, int16_t mode, const uint8_t* texture,
              VirtualScreen destination) {
  const auto& p = ProjectedVertices;
  for (const CubeFace& face : CubeFaces) {
    // The two diagonals of the face.
    const Point3 a = Difference(p[face[0]], p[face[1]]);
    const Point3 b = Difference(p[face[2]], p[face[3]]);
    const float shade = FaceLight(Cross(a, b));
    // The sign of the shade doubles as the facing test. It also drops edge-on faces, and every
    // face while CubeVertices still holds zeros.
    if (!(shade > 0)) continue;
    const ScreenPoint f0 = RoundedOnScreen(p[face[0]], k, cx, cy);
    const ScreenPoint f1 = RoundedOnScreen(p[face[1]], k, cx, cy);
    const ScreenPoint f2 = RoundedOnScreen(p[face[2]], k, cx, cy);
    const ScreenPoint f3 = RoundedOnScreen(p[face[3]], k, cx, cy);
    const auto& e = CubeTexExtent;
    // The shade byte lies in 128..153: a shade of 0.9 gives 22 + 128 = 150.
    FillTexQuad(f0.x, f0.y, f2.x, f2.y, f1.x, f1.y, f3.x, f3.y, 0, 0, e[0], 0, e[1], e[2], 0, e[3],
                texture, destination, mode,
                static_cast<uint8_t>(Trunc64(25 * Real{shade}) + 128));
    // Drawn after the fill, so the face's own texels don't cover its outline.
    if (mode == kQuadShaded) {
      DrawLine(f0.x, f0.y, f2.x, f2.y, 0, destination);
      DrawLine(f1.x, f1.y, f3.x, f3.y, 0, destination);
      DrawLine(f0.x, f0.y, f3.x, f3.y, 0, destination);
      DrawLine(f2.x, f2.y, f1.x, f1.y, 0, destination);
    }
  }
}

// Uses neither ProjectedVertices nor PerspectiveDistance, so it can run between another object's
// projection and its drawing.
void DrawStarWire(int16_t cx, int16_t cy, uint8_t value, float a, float b, float c, float s,
                  VirtualScreen destination) {
  const RotationSines rotation = RotationFor(a, b, c);
  std::array<ScreenPoint, kStarPointCount> path;
  for (int i = 0; i < kStarPointCount; ++i) {
    const StarPoint& q = StarPoints[i];
    const Point3 r = RotateXYZ(rotation, q.x, q.y, q.z);
    const float x = static_cast<float>(Real{r.x} * s);
    const float y = static_cast<float>(Real{r.y} * s);
    path[i] = {static_cast<int16_t>(TruncToCoord(x) + cx),
               static_cast<int16_t>(TruncToCoord(y) + cy)};
  }
  // 70 segments: the last point is transformed but joined to nothing.
  for (int i = 1; i <= 70; ++i) {
    // The step from one spike's last corner to the next spike's tip is drawn as well. The base
    // edge left out at the end is already drawn by the -x spike's first group.
    AddLine(path[i].x, path[i].y, path[i - 1].x, path[i - 1].y, value, destination);
  }
}

// The vector isn't normalised, so its length scales the shades in DrawShadedMesh. It starts as
// zero, which gives every face shade 0.
void RotateLight(float a, float b, float c, float x, float y, float z) {
  LightVector = RotateXYZ(a, b, c, x, y, z);
}

void ProjectShadedMesh(float a, float b, float c, float s, float e, float tx, float ty, float tz,
                       const Point3* vertices) {
  const RotationSines rotation = RotationFor(a, b, c);
  for (int i = 0; i < kShadedMeshVertexCount; ++i) {
    // The offset is added before the rotation, so it turns with the mesh about the origin.
    const float x = static_cast<float>(Real{vertices[i].x} + tx);
    const float y = static_cast<float>(Real{vertices[i].y} + ty);
    const float z = static_cast<float>(Real{vertices[i].z} + tz);
    // With e = 300 and z3 = 100, an x2 of 50 becomes 50 * 300 / -200 = -75 before scaling: for
    // positive e, points with z3 below e have x and y negated.
    const Point3 r = RotateXYZ(rotation, x, y, z);
    // z3 - e: the other projectors divide by z3 + D.
    ProjectedVertices[i] = {static_cast<float>(Trunc64(Real{r.x} * e / (Real{r.z} - e) * s)),
                            static_cast<float>(Trunc64(Real{r.y} * e / (Real{r.z} - e) * s)),
                            static_cast<float>(Trunc64(Real{r.z} * s))};
  }
}

// Works in three passes: keep and light the visible faces, sort them, fill them. Keys and order
// are packed by count, while shades are stored by face number so that sorting doesn't disturb
// them.
void DrawShadedMesh(int16_t cx, int16_t cy, uint8_t colourBase, VirtualScreen destination,
                    const MeshFace* faces, int16_t* faceKeys, int16_t* faceOrder,
                    int16_t* faceShade) {
  const auto& p = ProjectedVertices;
  int16_t count = 0;
  for (int16_t i = 0; i < kShadedMeshFaceCount; ++i) {
    const Point3& p0 = p[faces[i][0]];
    const Point3& p1 = p[faces[i][1]];
    const Point3& p2 = p[faces[i][2]];
    const auto all = [&](auto outside) { return outside(p0) && outside(p1) && outside(p2); };
    // A face is skipped only if all three corners lie beyond the same screen edge. With cx = 160,
    // three corners at x = 160 land on 320 and are rejected; one corner at 159 keeps the face.
    if (all([&](const Point3& q) { return cx + Real{q.x} > 319; }) ||
        all([&](const Point3& q) { return cx + Real{q.x} < 0; }) ||
        all([&](const Point3& q) { return cy + Real{q.y} > 199; }) ||
        all([&](const Point3& q) { return cy + Real{q.y} < 0; })) {
      continue;
    }
    const Point3 a = Difference(p2, p0);
    const Point3 n = Cross(a, Difference(p1, p0));
    if (!FacesViewer(n, a)) continue;
    faceKeys[count] = static_cast<int16_t>(Trunc64(Real{p0.z} + p1.z + p2.z) / 3);
    faceOrder[count] = i;
    const Real lit =
        Real{n.x} * LightVector.x + Real{n.y} * LightVector.y + Real{n.z} * LightVector.z;
    // This is -20 * (N . L) / |N|: with a unit light the shade reaches at most 20. The divisor
    // needs no added constant because FacesViewer has already rejected N = 0.
    const int16_t shade = static_cast<int16_t>(Round64(lit * -4 / (4 * Length(n)) * 20));
    // Faces turned away from the light stay at the base colour instead of dropping below it.
    faceShade[i] = shade < 0 ? 0 : shade;
    ++count;
  }
  // The range is inclusive, so an empty list would otherwise pass -1 as its end.
  if (count > 0) SortFaces(faceKeys, faceOrder, 0, static_cast<int16_t>(count - 1));
  // Later faces paint over earlier ones, so the sorted order decides what stays visible.
  for (int16_t k = 0; k < count; ++k) {
    const int16_t f = faceOrder[k];
    const Point3& p0 = p[faces[f][0]];
    const Point3& p1 = p[faces[f][1]];
    const Point3& p2 = p[faces[f][2]];
    // The colour sum wraps at 8 bits, so colourBase needs room for the largest shade: 240 + 20
    // would become 4.
    FillTriangleBand(static_cast<int16_t>(cx + TruncToCoord(p0.x)),
                     static_cast<int16_t>(cy + TruncToCoord(p0.y)),
                     static_cast<int16_t>(cx + TruncToCoord(p1.x)),
                     static_cast<int16_t>(cy + TruncToCoord(p1.y)),
                     static_cast<int16_t>(cx + TruncToCoord(p2.x)),
                     static_cast<int16_t>(cy + TruncToCoord(p2.y)),
                     static_cast<uint8_t>(colourBase + faceShade[f]), destination);
  }
}

// SetBandCorners must have run first, since the corners start out as zeros.
void DrawTiltedBand(float a, float b, float c, uint8_t colour, VirtualScreen destination) {
  const RotationSines rotation = RotationFor(a, b, c);
  std::array<ScreenPoint, 4> q;
  for (int i = 0; i < 4; ++i) {
    const Point3 r = RotateXYZ(rotation, static_cast<float>(BandCorners[i].x - 160),
                               static_cast<float>(BandCorners[i].y - 100), 0.0f);
    // Corners are rotated relative to (160, 100) and shifted back: (0, 30) enters as (-160, -70)
    // and returns to (0, 30) at zero angles. The rotated z is ignored.
    q[i] = {static_cast<int16_t>(TruncToCoord(r.x) + 160),
            static_cast<int16_t>(TruncToCoord(r.y) + 100)};
  }
  // The two triangles share the diagonal from corner 0 to corner 1, so together they cover the
  // whole band.
  FillTriangle(q[0].x, q[0].y, q[1].x, q[1].y, q[2].x, q[2].y, colour, destination);
  FillTriangle(q[0].x, q[0].y, q[3].x, q[3].y, q[1].x, q[1].y, colour, destination);
}

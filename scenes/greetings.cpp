// The last scene: a lit ring of four curved pieces spins, tilts and breathes over sparkles
// whose trails stream out of a zoom-feedback buffer; dark green bubbles fill the empty
// background at the left, the closing scroller runs below the band, and from order 15 the
// greeting names scroll up the left side in pulsing 3D letters. The music ends it.
#include "scenes/greetings.h"

#include <cstdint>
#include <string_view>
#include <utility>

#include "gfx/cp866.h"
#include "gfx/filters.h"
#include "gfx/mappers.h"
#include "gfx/mesh_text.h"
#include "gfx/objects3d.h"
#include "gfx/rasterizer.h"
#include "gfx/real_coord.h"
#include "gfx/screen.h"
#include "gfx/spans.h"
#include "gfx/text.h"
#include "pc/pc.h"
#include "music/player.h"
#include "runtime/extended.h"
#include "runtime/heap.h"
#include "runtime/random.h"
#include "runtime/sine_cosine.h"
#include "runtime/timer.h"
#include "scenes/scenes.h"

// ---- Texts ----------------------------------------------------------------------------------

namespace {
constexpr auto kScroller = Cp866(
    "ВОТ И ВСЕ... КОЛЬЦО ДОКРУЧИВАЕТ ПОСЛЕДНИЕ ВИТКИ, ИСКРЫ УЛЕТАЮТ В НОЧЬ, А МЫ ГОВОРИМ "
    "СПАСИБО ВСЕМ, КТО СМОТРЕЛ ДО КОНЦА. ПРИВЕТ ДРУЗЬЯМ С ДРУГИХ ПАТИ - ДО ВСТРЕЧИ В 1997 "
    "ГОДУ ___");
}  // namespace

const std::string_view GreetingsScroller = kScroller;

const std::array<std::string_view, kGreetingCount> GreetingNames = {
    "kettle moon", "birch owl", "bzz", "mud kiln", "kvasbot",
    "ink yak",     "fogpod",    "tufty", "snowk", "drizl"};

// ---- Constant tables ------------------------------------------------------------------------

const std::array<MeshVertex, kPieceVertexCount> PieceVertices = {{
    {-58, -54, 203},  {-104, -27, 98}, {-113, -10, 6}, {-99, -36, -83}, {-44, -75, -156},
    {-60, -47, -156}, {-121, 3, -89},  {-129, 16, 8},  {-113, -11, 107},
    {-39, -43, 203},  {-72, -9, 98},   {-79, 7, 6},    {-68, -19, -83}, {-28, -66, -156},
    {-41, -36, -156}, {-86, 22, -89},  {-92, 36, 8},   {-79, 6, 107},
    {-14, -36, 203},  {-28, 3, 98},    {-31, 21, 6},   {-26, -6, -83},  {-10, -61, -156},
    {-15, -29, -156}, {-33, 38, -89},  {-36, 52, 8},   {-31, 20, 107},
    {11, -35, 203},   {20, 4, 98},     {22, 23, 6},    {19, -5, -83},   {8, -60, -156},
    {11, -28, -156},  {23, 40, -89},   {25, 54, 8},    {21, 22, 107},
    {37, -41, 203},   {65, -5, 98},    {71, 11, 6},    {62, -15, -83},  {28, -65, -156},
    {38, -34, -156},  {77, 27, -89},   {81, 41, 8},    {71, 10, 107},
    {62, -51, 203},   {104, -22, 98},  {111, -4, 6},   {100, -31, -83}, {49, -74, -156},
    {62, -44, -156},  {118, 10, -89},  {124, 23, 8},   {111, -6, 107},
}};

namespace {

constexpr int kPiecePoints = 9;  // points per ring of the piece
constexpr int kPieceRings = 6;
constexpr std::array<PieceFace, 7> kStartCap = {
    {{1, 0, 8}, {5, 4, 3}, {6, 5, 3}, {6, 3, 2}, {7, 6, 2}, {8, 7, 2}, {8, 2, 1}}};

// Start cap, two triangles per quad between neighbouring rings, and the end cap: the start cap
// moved to the last ring and turned to face the other way.
constexpr std::array<PieceFace, kPieceFaceCount> BuildPieceFaces() {
  std::array<PieceFace, kPieceFaceCount> faces{};
  int n = 0;
  for (const PieceFace& f : kStartCap) faces[n++] = f;
  for (int r = 0; r < kPieceRings - 1; ++r) {
    const int b = kPiecePoints * r;
    for (int k = 0; k < kPiecePoints; ++k) {
      const int k1 = (k + 1) % kPiecePoints;
      faces[n++] = {uint8_t(b + k), uint8_t(b + k1), uint8_t(b + kPiecePoints + k1)};
      faces[n++] = {uint8_t(b + k), uint8_t(b + kPiecePoints + k1), uint8_t(b + kPiecePoints + k)};
    }
  }
  constexpr int kLastRing = kPiecePoints * (kPieceRings - 1);
  for (const PieceFace& f : kStartCap)
    faces[n++] = {uint8_t(f[2] + kLastRing), uint8_t(f[1] + kLastRing), uint8_t(f[0] + kLastRing)};
  return faces;
}

}  // namespace

const std::array<PieceFace, kPieceFaceCount> PieceFaces = BuildPieceFaces();

namespace {

constexpr int kPieceCount = 4;
constexpr int kMeshEntries = 1249;  // the work arrays' size; the ring uses 416 entries
constexpr std::size_t kWorkArrayBytes = kMeshEntries * sizeof(int16_t);
constexpr std::size_t kFaceArrayBytes = 2498;    // 416 faces of three 16-bit numbers, one spare
constexpr std::size_t kVertexArrayBytes = 2596;  // 216 vertices of three singles, 4 bytes spare
static_assert(kPieceCount * kPieceFaceCount == kShadedMeshFaceCount);
static_assert(kPieceCount * kPieceVertexCount == kShadedMeshVertexCount);
static_assert(kShadedMeshFaceCount * sizeof(MeshFace) <= kFaceArrayBytes);
static_assert(kShadedMeshVertexCount * sizeof(Point3) <= kVertexArrayBytes);

// The four pieces: quarter turns about z, on the four sides of a square 300 units across.
struct PiecePlacement {
  float angle1, angle2, angle3;  // units
  float x, y, z;
};
constexpr std::array<PiecePlacement, kPieceCount> kPlacements = {{
    {0, 0, 0, 0, 150, 0},
    {0, 0, 180, 150, 0, 0},
    {0, 0, 360, 0, -150, 0},
    {0, 0, -180, -150, 0, 0},
}};

// Bubbles at the left: centre, radius, colour.
struct Bubble {
  int16_t x, y, r;
  uint8_t colour;
};
constexpr std::array<Bubble, 6> kBubbles = {{
    {20, 50, 45, 235},
    {20, 100, 35, 235},
    {20, 150, 40, 235},
    {50, 30, 35, 230},
    {50, 80, 45, 230},
    {60, 140, 40, 230},
}};

constexpr int16_t kRingX = 190, kRingY = 140;
constexpr uint8_t kRingColours = 128;  // entry 128 + a face's shade
constexpr float kTicksPerUnit = 2000;
constexpr uint16_t kGreetingsOrder = 15;

// ---- Scene state and drawing copies ---------------------------------------------------------

using Real = MeshReal;

float EyeDistance = 0;
ColumnTable Columns;
RowTable Rows;
Point3* MeshVertices = nullptr;  // the ring's vertices, on the scene heap

// The bubbles fill only what is still 0, and only in the band.
void FillCircle(int16_t cx, int16_t cy, int16_t r, uint8_t colour, VirtualScreen target) {
  FillCircleWith<FillSpanBandIfZero, ComputedRoot>(cx, cy, r, colour, target);
}

// The names' letters: projected at the scene's eye distance, filled on rows 1..196.
void DrawTextMesh(std::string_view word, int16_t x, int16_t y, uint8_t colour, float scale,
                  int16_t advance, VirtualScreen target) {
  DrawTextMeshWith<EyeDistance, FillTriangle>(word, x, y, colour, scale, advance, target);
}

// ---- Private routines -----------------------------------------------------------------------

// Vertices first..first+53 of the ring: the piece rotated (angles in radians) and moved.
void PlaceMeshPiece(int16_t first, float angle1, float angle2, float angle3, float x, float y,
                    float z) {
  const RotationSines rotation = RotationFor(angle1, angle2, angle3);
  for (int i = 0; i < kPieceVertexCount; ++i) {
    const MeshVertex& v = PieceVertices[i];
    const Point3 p = RotateXYZ(rotation, v.x, v.y, v.z);
    MeshVertices[first + i] = {static_cast<float>(Real{p.x} + x),
                               static_cast<float>(Real{p.y} + y),
                               static_cast<float>(Real{p.z} + z)};
  }
}

void SetScenePalette() {
  for (int i = 1; i <= 63; ++i)
    SetDacColor(uint8_t(i), uint8_t(i), uint8_t(Trunc64(i / 1.2_x) + 5), uint8_t(i));
  // Entry 63 ends as (10, 0, 0); from i = 54 on the red passes 63 and the DAC keeps 6 bits.
  for (int i = 0; i <= 63; ++i)
    SetDacColor(uint8_t(63 + i), uint8_t(i + 10), uint8_t(i / 2), uint8_t(i / 2));
  for (int i = 0; i <= 63; ++i)
    SetDacColor(uint8_t(128 + i), uint8_t(Trunc64(i / 1.2_x) + 10), uint8_t(i / 2), uint8_t(i / 2));
  for (int i = 0; i <= 30; ++i) SetDacColor(uint8_t(191 + i), 63, 32, 32);
  // The bubbles' dark green ramp on 222..254; 0, 127 and 255 keep the default colours.
  for (int i = 31; i <= 63; ++i) SetDacColor(uint8_t(191 + i), 0, uint8_t(i - 30), 0);
}

}  // namespace

// ---- The scene ------------------------------------------------------------------------------

void RunGreetingsScene() {
  // The shaded mesh's buffers: three work arrays, the faces, the vertices.
  auto* faceKeys = static_cast<int16_t*>(HeapAlloc(kWorkArrayBytes));
  auto* faceOrder = static_cast<int16_t*>(HeapAlloc(kWorkArrayBytes));
  auto* faceShade = static_cast<int16_t*>(HeapAlloc(kWorkArrayBytes));
  auto* faces = static_cast<MeshFace*>(HeapAlloc(kFaceArrayBytes));
  MeshVertices = static_cast<Point3*>(HeapAlloc(kVertexArrayBytes));

  // The remap tables: the trails grow about 4.6 % across and 7.6 % down per frame, about a
  // point near the screen centre.
  for (int x = 0; x < kScreenWidth; ++x)
    Columns[x] = static_cast<uint16_t>(Round64(Real(x) / 319 * 305 + 7));
  for (int r = 0; r < 140; ++r) {
    const auto row = static_cast<uint32_t>(Round64(Real(r + 30) / 199 * 185 + 7) * kScreenWidth);
    Rows[r] = row | row << 16;
  }

  uint8_t* pointer;
  VirtualScreen trailA, frame, trailB;
  AllocScreen(pointer, trailA);
  AllocScreen(pointer, frame);
  AllocScreen(pointer, trailB);

  pc::SetVideoMode(pc::kGraphicsMode);  // clears video memory, loads the default palette

  for (int q = 0; q < kPieceCount; ++q)
    for (int j = 0; j < kPieceFaceCount; ++j)
      for (int c = 0; c < 3; ++c)
        faces[q * kPieceFaceCount + j][c] =
            static_cast<uint16_t>(PieceFaces[j][c] + kPieceVertexCount * q);
  for (int q = 0; q < kPieceCount; ++q) {
    const PiecePlacement& p = kPlacements[q];
    PlaceMeshPiece(static_cast<int16_t>(kPieceVertexCount * q), AngleToRadians(p.angle1),
                   AngleToRadians(p.angle2), AngleToRadians(p.angle3), p.x, p.y, p.z);
  }

  SetScenePalette();

  const float startTick = static_cast<float>(FastTicks());
  EyeDistance = 1000.0f;
  float greetStart = 0;
  float pulse[kGreetingCount];

  do {
    ClearScreen(frame);
    const uint32_t now = FastTicks();
    const float t = static_cast<float>((Real(now) - startTick) / kTicksPerUnit);

    RotateLight(AngleToRadians(static_cast<float>(360 * Cos(Real{t}))),
                AngleToRadians(static_cast<float>(360 * Sin(Real{t}))),
                AngleToRadians(static_cast<float>(360 * Sin(Real{t}))), 1, 1, 1);

    // The ring: spin at full size, then a swinging tilt, then two tilts and breathing.
    float scale, angle1, angle2 = 0;
    const float angle3 = static_cast<float>(360 * Sin(2 * Real{t}));
    if (t <= 1) {
      scale = 1.0f;
      angle1 = 0;
    } else if (t < 3) {
      scale = 0.6f;
      angle1 = static_cast<float>(190 * Cos(Real{t}) + 190);
    } else {
      scale = static_cast<float>(0.3_x * Cos(Real{t}) + 0.4_x);
      angle1 = static_cast<float>(90 * Cos(Real{t}) + 190);
      angle2 = static_cast<float>(50 * Sin(4 * Real{t}));
    }
    ProjectShadedMesh(AngleToRadians(angle1), AngleToRadians(angle2), AngleToRadians(angle3),
                      scale, EyeDistance, 0, 0, 0, MeshVertices);
    DrawShadedMesh(kRingX, kRingY, kRingColours, frame, faces, faceKeys, faceOrder, faceShade);

    // Trails: last frame's picture grown a little, new sparkles, blurred and darkened.
    PlaneMapper(Columns, Rows, trailA, trailB);
    for (int n = 1; n <= 10; ++n) {
      const int16_t dx = TruncToCoord(40 * Cos(4 * Real{t}));
      const int16_t dy = TruncToCoord(20 * Sin(2 * Real{t}));
      const auto x = static_cast<int16_t>(dx + Random(70) + 120);  // x's number is drawn first
      const auto y = static_cast<int16_t>(dy + Random(50) + 75);
      PlotSparkle(x, y, trailB);
    }
    BlurDecayBand(trailB, trailB);
    AddScreen(trailB, frame);

    const auto scroll = static_cast<int32_t>(Trunc64(320 - 150 * Real{t}));
    DrawText(GreetingsScroller, static_cast<int16_t>(scroll), 173, 12, frame);

    for (const Bubble& b : kBubbles) FillCircle(b.x, b.y, b.r, b.colour, frame);

    ShiftOddLines(0, 30, 170, 2, frame);

    if (MusicOrder >= kGreetingsOrder) {
      if (greetStart == 0) greetStart = t;
      for (int k = 0; k < kGreetingCount; ++k)
        pulse[k] = static_cast<float>(0.1_x * Abs(Cos(k + 20 * Real{t})) +
                                      0.2_x * Sin(Real(k) / 10 + 10 * Real{t}));
      // The names enter from the bottom, 40 pixels apart, 100 pixels up per unit of time.
      const int16_t top = TruncToCoord(200 - (Real{t} - greetStart) * 100);
      for (int k = 0; k < kGreetingCount; ++k)
        DrawTextMesh(GreetingNames[k], 1, static_cast<int16_t>(top - 20 + 40 * k), 40,
                     static_cast<float>(0.3_x + pulse[k]), 20, frame);
    }

    PresentFrame(frame);  // retrace wait unless SkipRetrace is 1, then the copy
    std::swap(trailA, trailB);
  } while (!SceneEnds(kSceneCues[5]));
  // No closing: the shell shuts the show down from here.
}

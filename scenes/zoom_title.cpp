// The title: a bump-textured cube tumbles down on the right and the letters g l i m t fall
// into place one by one, while every frame grows out of the previous one, zoomed about a point
// right of the centre and blurred darker, so that everything streams away in green trails.
// After the music cue the picture is blurred away.
#include <array>
#include <cstdint>
#include <utility>

#include "gfx/filters.h"
#include "gfx/glyph_meshes.h"
#include "gfx/mappers.h"
#include "gfx/mesh_text.h"
#include "gfx/objects3d.h"
#include "gfx/rasterizer.h"
#include "gfx/real_coord.h"
#include "gfx/screen.h"
#include "pc/pc.h"
#include "music/player.h"
#include "runtime/extended.h"
#include "runtime/sine_cosine.h"
#include "runtime/skip_retrace.h"
#include "runtime/timer.h"
#include "scenes/scenes.h"

namespace {

using Real = Extended;

// The title word, one falling letter per entry: its glyph and its column.
struct TitleLetter {
  char letter;
  int16_t x;
};
constexpr std::array<TitleLetter, 5> kTitle = {{{'g', 50}, {'l', 100}, {'i', 160}, {'m', 210},
                                               {'t', 270}}};
constexpr uint8_t kLetterColour = 12;
constexpr int kClosingSteps = 50;

// This scene's mesh copies: the eye distance is the cube's PerspectiveDistance, the triangles
// are filled in the band.
void ProjectMesh(const MeshVertex* v, int16_t n, float a1, float a2, float a3, float scale) {
  ProjectMeshWith<PerspectiveDistance>(v, n, a1, a2, a3, scale);
}
void DrawMesh(const MeshTriangle* t, int16_t n, int16_t x, int16_t y, uint8_t c, VirtualScreen s) {
  DrawMeshWith<FillTriangleBand>(t, n, x, y, c, s);
}

ColumnTable TrailColumns;
RowTable TrailRows;
TextureMap BumpTexture;

// The trail mapping: column x reads column Round(x * 295/319 + 12), band row y reads row
// Round(y * 175/199 + 12), four columns further on.
void FillTrailTables() {
  for (int x = 0; x < kScreenWidth; ++x)
    TrailColumns[x] = static_cast<uint16_t>(Round64(Real(x) / 319 * 295 + 12));
  for (int r = 0; r < 140; ++r) {
    const uint16_t offset = static_cast<uint16_t>(Round64(Real(r + 30) / 199 * 175 + 12) * 320 + 4);
    TrailRows[r] = (uint32_t{offset} << 16) | offset;
  }
}

// A soft bump: 1 at the borders rising to 63 in the middle (each sine runs over half a period).
void FillBumpTexture(TextureMap texture) {
  for (int i = 0; i < 256; ++i)
    for (int j = 0; j < 256; ++j) {
      const Real si = Sin(Real(i) / 81.487_x), sj = Sin(Real(j) / 81.487_x);
      const Real si2 = si * si, sj2 = sj * sj;
      texture[i * 256 + j] = static_cast<uint8_t>(Round64(si2 * si2 * sj2 * sj2 * 62) + 1);
    }
}

// The row a falling thing has reached at time t: speed rows a unit of t, starting `lift` above 0.
int16_t FallingRow(Real speed, float t, int16_t lift) {
  return static_cast<int16_t>(Trunc64(speed * t) - lift);
}

}  // namespace

void RunZoomTitleScene() {
  // Set-up.
  QuadClipTop = 30;
  QuadClipBottom = 170;
  FillTrailTables();
  uint8_t* pointer;
  VirtualScreen previous, current;  // buffers A and B
  AllocScreen(pointer, previous);
  AllocScreen(pointer, current);
  AllocTexture(BumpTexture);
  FillBumpTexture(BumpTexture);
  CubeVertices = {{{-1, -1, -1}, {-1, -1, 1}, {-1, 1, -1}, {-1, 1, 1},
                   {1, -1, -1}, {1, -1, 1}, {1, 1, -1}, {1, 1, 1}}};
  // The green ramp: only entries 1..63 are ever drawn; the DAC keeps six bits of the rest.
  for (int i = 1; i <= 128; ++i)
    SetDacColor(static_cast<uint8_t>(i), static_cast<uint8_t>(i / 2), static_cast<uint8_t>(i),
                static_cast<uint8_t>(i / 2));
  const uint32_t startTick = FastTicks();
  int16_t cubeRow = 0;
  std::array<int16_t, 5> letterRows{};

  for (;;) {
    const float t = static_cast<float>(Real(FastTicks() - startTick) / 700);
    const float a = AngleToRadians(static_cast<float>(360 * Cos(Real{t})));
    const float b = AngleToRadians(static_cast<float>(360 * Sin(Real{t})));
    const float c = AngleToRadians(static_cast<float>(-360 * Cos(Real{t})));
    // Letter j lands at T = 2 + 0.5 j and keeps the first row it computes at 100 or more.
    for (int j = 1; j <= 5; ++j)
      if (letterRows[j - 1] < 100)
        letterRows[j - 1] = FallingRow(100, t, static_cast<int16_t>(100 + 50 * j));
    if (cubeRow < 100) cubeRow = FallingRow(200, t, 50);
    CubeTexExtent = {255, 255, 255, 255};
    PerspectiveDistance = 10.0f;

    // Trails: the previous frame, zoomed out from near (213, 100).
    PlaneMapper(TrailColumns, TrailRows, previous, current);

    ProjectCube(a, b, c, 60.0f);
    DrawCube(220, cubeRow, 1.0f, kQuadMasked, BumpTexture, current);

    // The letters: 'g' rocks in its own plane, 'm' tips to one side and back.
    PerspectiveDistance = 1000.0f;
    for (int j = 1; j <= 5; ++j) {
      float turn = 0;
      if (j == 1) turn = static_cast<float>(50 * Cos(10 * Real{t}));
      if (j == 4) turn = static_cast<float>(Abs(40 * Sin(7 * Real{t})));
      const GlyphMesh* glyph = FindGlyph(kTitle[j - 1].letter);
      ProjectMesh(glyph->vertices, static_cast<int16_t>(glyph->nv), 90, turn, 0, 1.0f);
      DrawMesh(glyph->triangles, static_cast<int16_t>(glyph->nt), kTitle[j - 1].x,
               letterRows[j - 1], kLetterColour, current);
    }

    BlurDecayBand(current, current);

    PresentFrame(current);
    std::swap(previous, current);

    if (SceneEnds(kSceneCues[1])) break;
  }

  // Esc skips the closing and leaves the last frame on screen.
  if (EscHeld()) return;
  // Closing: the frame before the last is blurred away, two retraces a step whatever the
  // retrace switch says.
  for (int step = 0; step < kClosingSteps; ++step) {
    BlurScreen(current);
    WaitRetrace();
    WaitRetrace();
    CopyScreen(current, VideoMemory());
  }
  ClearScreen(VideoMemory());
}

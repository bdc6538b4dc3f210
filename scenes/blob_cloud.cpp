// Scene 3: a cloud of 500 glowing blobs tumbling in 3D behind a block of digit cut-outs, the
// first four lines of the poem, sparkle trails streaming from the centre, three spiked-cube
// wireframes rising into place and a scroller; it opens on white and a flickering black curtain,
// fades to white near its cue and closes by turning the letterbox band once about the centre.
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "gfx/cp866.h"
#include "gfx/filters.h"
#include "gfx/fonts.h"
#include "gfx/mappers.h"
#include "gfx/mesh_text.h"
#include "gfx/objects3d.h"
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
#include "runtime/skip_retrace.h"
#include "runtime/timer.h"
#include "scenes/scenes.h"

// The scene's state lives in its own namespace rather than an anonymous one so that the scene's
// test can look at the tables, the latches and the private routines; no header declares them.
namespace blob_cloud {

struct CloudPoint {
  int16_t x, y, z;
};

constexpr int kCloudSize = 500;
constexpr int kDigitCount = 31;

// ---- Texts ----------------------------------------------------------------------------------

// The poem starts here and goes on in the fern scene. Rows 1..4 of the poem table, row 5 empty.
constexpr auto kPoemLine1 = Cp866("НОЧЬ ЗАЖИГАЕТ");
constexpr auto kPoemLine2 = Cp866("СОТНИ ЖИВЫХ ОГОНЬКОВ");
constexpr auto kPoemLine3 = Cp866("КРУЖАТСЯ В ТИХОЙ МГЛЕ ");
constexpr auto kPoemLine4 = Cp866("И ПЛЫВУТ РЕКОЙ СВЕТА");
extern const std::array<std::string_view, 5> PoemTable = {kPoemLine1, kPoemLine2, kPoemLine3,
                                                         kPoemLine4, std::string_view()};

constexpr auto kScroller =
    Cp866("ПРИВЕТ, ЗРИТЕЛЬ - ЭТО ГЛИМТ \\ 500 ОГНЕЙ В КАЖДОМ КАДРЕ НА 386 - СМОТРИ ДО КОНЦА");
extern const std::string_view ScrollerText = kScroller;

// ---- State ----------------------------------------------------------------------------------

uint16_t* RootTable = nullptr;  // entry k = Trunc(sqrt(k)), k = 0..4800
CloudPoint* CloudPoints = nullptr;
CloudPoint* CloudProjected = nullptr;
VirtualScreen GlowSource = nullptr;  // the glow of the previous frame
VirtualScreen GlowBuffer = nullptr;  // the glow of the frame being drawn
VirtualScreen FrameBuffer = nullptr;
ColumnTable GlowColumns{};
RowTable GlowRows{};

float SceneTime = 0;  // T
float StartTick = 0;
uint32_t LastDigitTick = 0;
std::array<uint8_t, kDigitCount> DigitTable{};
float ProjectionDistance = 150.0f;  // D
float ProjectionScale = 2.0f;       // S
float AngleA = 0, AngleB = 0, AngleC = 0;
int16_t WireRow = 350;  // Yw
float CurtainWidth = 100.0f;
int32_t ScrollPosition = 0;

void ProjectCloud(int16_t first, int16_t last);
void DrawCloud(VirtualScreen destination);

}  // namespace blob_cloud

using namespace blob_cloud;

namespace {

using Real = Extended;

// The cloud's blobs: additive circles kept to the band, square roots from RootTable.
void FillCircle(int16_t cx, int16_t cy, int16_t r, uint8_t colour, VirtualScreen target) {
  FillCircleWith<AddSpanBand, TableRoot<RootTable>>(cx, cy, r, colour, target);
}

void ThrowDigits() {
  for (int i = 0; i < kDigitCount; ++i) DigitTable[i] = static_cast<uint8_t>(Random(10));
}

// The half-degree angle 360 * f, as the scene's wireframes and cloud are turned.
float Turn(Real f) { return AngleToRadians(static_cast<float>(360 * f)); }

}  // namespace

namespace blob_cloud {

void ProjectCloud(int16_t first, int16_t last) {
  const RotationSines rotation = RotationFor(AngleA, AngleB, AngleC);
  const float d = ProjectionDistance, s = ProjectionScale;
  for (int i = first; i <= last; ++i) {
    const CloudPoint& p = CloudPoints[i];
    const Point3 r = RotateXYZ(rotation, p.x, p.y, p.z);
    // Dividing by z3 - D turns the cloud a half turn; it tumbles all the same.
    CloudProjected[i] = {TruncPerspectiveToCoord(r.x, d, r.z, d, s),
                         TruncPerspectiveToCoord(r.y, d, r.z, d, s),
                         TruncToCoord(Real{r.z} * s)};
  }
}

void DrawCloud(VirtualScreen destination) {
  for (int i = 0; i < kCloudSize; ++i) {
    const CloudPoint& p = CloudProjected[i];
    const auto x = static_cast<int16_t>(p.x + 160);
    const auto y = static_cast<int16_t>(p.y + 100);
    // Nearer points (larger Z) are larger; centres well off the screen are skipped.
    if (x > -10 && x < 330 && y > -10 && y < 210)
      FillCircle(x, y, static_cast<int16_t>(p.z / 20 + 15), 12, destination);
  }
}

}  // namespace blob_cloud

void RunBlobCloudScene() {
  // Set-up 1: the tables, from the heap.
  RootTable = static_cast<uint16_t*>(HeapAlloc(kRootTableEntries * sizeof(uint16_t)));
  CloudPoints = static_cast<CloudPoint*>(HeapAlloc(kCloudSize * sizeof(CloudPoint)));
  CloudProjected = static_cast<CloudPoint*>(HeapAlloc(kCloudSize * sizeof(CloudPoint)));

  // Set-up 2, 3: the glow mapper zooms the old glow away from about the screen centre.
  for (int x = 0; x < 320; ++x)
    GlowColumns[x] = static_cast<uint16_t>(Round64(Real(x) / 319 * 305 + 7));
  for (int r = 0; r < 140; ++r) {
    const auto offset = static_cast<uint32_t>(Round64(Real(r + 30) / 199 * 185 + 7) * 320);
    GlowRows[r] = offset | offset << 16;
  }

  // Set-up 4, 5: the cloud, random points in a cube of side 200.
  Randomize();
  for (int i = 0; i < kCloudSize; ++i) {
    CloudPoints[i].x = static_cast<int16_t>(Random(200) - 100);
    CloudPoints[i].y = static_cast<int16_t>(Random(200) - 100);
    CloudPoints[i].z = static_cast<int16_t>(Random(200) - 100);
  }

  // Set-up 6.
  for (int k = 0; k < kRootTableEntries; ++k)
    RootTable[k] = static_cast<uint16_t>(Trunc64(Sqrt(Real(k))));

  // Set-up 7.
  uint8_t* pointer;
  AllocScreen(pointer, GlowSource);
  AllocScreen(pointer, FrameBuffer);
  AllocScreen(pointer, GlowBuffer);

  // Set-up 8: the yellow and orange palette as the fade's target, one ramp after the other
  // (entries 63 and 190 take the later ramp's colour); the scene opens on white.
  for (uint8_t i = 0; i <= 63; ++i) TargetPalette[i] = {i, i, static_cast<uint8_t>(i / 2)};
  for (uint8_t i = 0; i <= 63; ++i) TargetPalette[63 + i] = {63, 63, 32};
  for (uint8_t i = 0; i <= 63; ++i)
    TargetPalette[127 + i] = {i, static_cast<uint8_t>(i / 2), static_cast<uint8_t>(i / 3)};
  for (uint8_t i = 0; i <= 63; ++i)
    TargetPalette[190 + i] = {63, static_cast<uint8_t>(i / 2 + 32),
                              static_cast<uint8_t>(i / 3 + 20)};
  for (int i = 1; i <= 255; ++i) {
    CurrentPalette[i] = {63, 63, 63};
    SetDacColor(static_cast<uint8_t>(i), 63, 63, 63);
  }

  // Set-up 9: the poem table is PoemTable itself; the digits.
  ThrowDigits();

  // Set-up 10.
  StartTick = static_cast<float>(FastTicks());
  LastDigitTick = FastTicks();
  ProjectionDistance = 150.0f;
  WireRow = 350;
  CurtainWidth = 100.0f;

  SceneTime = 0;
  do {
    // The fall from white starts once the previous frame's T has passed 1.
    if (SceneTime > 1.0f) FadeStepDown();

    // The band background is 1.
    ClearScreen(FrameBuffer);
    for (int16_t y = 30; y <= 170; ++y) DrawSpan(0, 319, y, 1, FrameBuffer);

    // Scene time, and the turns it gives the cloud and the wireframes.
    SceneTime = static_cast<float>((Real(FastTicks()) - StartTick) / 1500);
    const Real t = SceneTime;
    // cos T and sin T turn the cloud and two of the wireframes: each worked out once a frame.
    const Real cosT = Cos(t), sinT = Sin(t);
    ProjectionScale = 2.0f;
    AngleA = Turn(cosT);
    AngleB = Turn(sinT);
    AngleC = Turn(Cos(t / 2));

    // The cloud of lights.
    ProjectCloud(0, kCloudSize - 1);
    DrawCloud(FrameBuffer);

    // New digits at most every 31 ticks.
    if (FastTicks() > LastDigitTick + 30) {
      LastDigitTick = FastTicks();
      ThrowDigits();
    }

    // The digit block in the band's own colour shows only where it covers the cloud.
    int k = 0;
    for (int16_t s = 1; s <= 15; ++s)
      for (int16_t r = 4; r <= 24; ++r) {
        if (++k > 30) k = 0;
        DrawSmallGlyph(static_cast<int16_t>(7 * s), static_cast<int16_t>(7 * r),
                       static_cast<int16_t>(32 + DigitTable[k]), 6, 6, 0, FrameBuffer);
      }

    // The lower strip.
    for (int16_t y = 170; y <= 200; ++y) DrawSpan(0, 319, y, 0, FrameBuffer);

    // The poem, each set pixel adding 21.
    for (int row = 1; row <= 5; ++row) {
      const std::string_view line = PoemTable[row - 1];
      for (int c = 1; c <= static_cast<int>(line.size()); ++c) {
        const auto code = static_cast<unsigned char>(line[c - 1]);
        if (code == ' ') continue;
        AddBigGlyph(static_cast<int16_t>(11 * c + 40), static_cast<int16_t>(14 * row + 30),
                    static_cast<int16_t>(code - 128), 11, 12, 20, FrameBuffer);
      }
    }

    // The old glow zoomed outward, ten new sparkles, blurred and darkened, added on.
    PlaneMapper(GlowColumns, GlowRows, GlowSource, GlowBuffer);
    const int16_t sparkleX = TruncToCoord(40 * Cos(4 * t));  // the same for all ten
    const int16_t sparkleY = TruncToCoord(20 * Sin(2 * t));
    for (int i = 1; i <= 10; ++i) {
      const auto x = static_cast<int16_t>(sparkleX + Random(70) + 120);
      const auto y = static_cast<int16_t>(sparkleY + Random(50) + 75);
      PlotSparkle(x, y, GlowBuffer);
    }
    BlurDecayBand(GlowBuffer, GlowBuffer);
    AddScreen(GlowBuffer, FrameBuffer);

    // The scroller enters at the right edge, 100 pixels to the left per unit of T.
    ScrollPosition = static_cast<int32_t>(Trunc64(320 - 100 * t));
    DrawText(ScrollerText, static_cast<int16_t>(ScrollPosition), 173, 12, FrameBuffer);

    // The wireframes rise until their row first reaches 150, and stay there.
    if (WireRow > 150) WireRow = static_cast<int16_t>(400 - Trunc64(200 * t));
    DrawStarWire(250, WireRow, 5, Turn(Cos(2 * t)), Turn(cosT), Turn(sinT), 2.0f, FrameBuffer);
    DrawStarWire(250, WireRow, 5, Turn(cosT), Turn(Sin(3 * t)), Turn(sinT), 1.0f, FrameBuffer);
    DrawStarWire(250, WireRow, 5, Turn(cosT), Turn(sinT), Turn(Cos(3 * t)), 0.5f, FrameBuffer);

    // The upper strip.
    for (int16_t y = 0; y <= 30; ++y) DrawSpan(0, 319, y, 0, FrameBuffer);

    // The curtain; the frame that first finds W negative still draws it.
    if (CurtainWidth > 0) {
      CurtainWidth = static_cast<float>(320 - 1000 * t);
      const int16_t right = TruncToCoord(Abs(Real{CurtainWidth} * Cos(40 * t)));
      for (int16_t y = 30; y <= 170; ++y) DrawSpan(0, right, y, 0, FrameBuffer);
    }

    // White becomes the target, shown once the fade-up starts.
    if (t > 3 && t < 4)
      for (int i = 1; i <= 255; ++i) TargetPalette[i] = {63, 63, 63};
    if (MusicOrder == 5 && MusicRow > 30) FadeStepUp();

    // The frame shown; the glow buffers change places.
    if (SkipRetrace != 1) WaitRetrace();
    CopyScreen(FrameBuffer, VideoMemory());
    std::swap(GlowSource, GlowBuffer);
  } while (!SceneEnds(kSceneCues[2]));

  // Esc skips the closing.
  if (EscHeld()) return;

  // The closing: the band turns once about the centre, as fast as it can be drawn.
  const auto closingStart = static_cast<float>(FastTicks());
  ClearScreen(FrameBuffer);
  float u;
  do {
    ClearScreen(FrameBuffer);
    u = static_cast<float>((Real(FastTicks()) - closingStart) / 400);
    DrawTiltedBand(0, 0, Turn(u), 40, FrameBuffer);
    CopyScreen(FrameBuffer, VideoMemory());
  } while (!(Real{u} > 1.99_x));

  ClearScreen(VideoMemory());
  for (int16_t y = 30; y <= 170; ++y) DrawSpan(0, 319, y, 1, VideoMemory());
}

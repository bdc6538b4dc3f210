// Scene 4: a fern grown once by iterated maps into a texture, rotated and zoomed over the band
// twice a frame, a block of glowing digits with sparkles, six fern-textured barrels that rise,
// gather into a ring and grow on the music, the poem's second stanza and a scroller; it opens
// from white, fades to white at its end and closes with a wipe drawn into video memory.
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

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
#include "runtime/random.h"
#include "runtime/sine_cosine.h"
#include "runtime/timer.h"
#include "scenes/fern_texts.h"
#include "scenes/scenes.h"

namespace {

// ---- Texts --------------------------------------------------------------------------------

// The second stanza of the poem that the blob cloud began.
constexpr auto kPoemLine1 = Cp866("ВРАЩАЕТСЯ СОННАЯ ЗЕМЛЯ");
constexpr auto kPoemLine2 = Cp866("И ПАПОРОТНИК СВЕТИТСЯ");
constexpr auto kPoemLine3 = Cp866("ПОКА НЕ ПОГАСНУТ ЗВЕЗДЫ");
constexpr auto kScroller = Cp866("ДОБРЫЙ ВЕЧЕР. ЭТО ГЛИМТ - ПАПОРОТНИК ИЗ 64000 ТОЧЕК В НОЧИ...");

}  // namespace

namespace fern_scene {
const std::array<std::string_view, 5> kPoemRows = {kPoemLine1, kPoemLine2, "", kPoemLine3, ""};
const std::string_view kScrollerText = kScroller;
}  // namespace fern_scene

namespace {

using Real = Extended;
using fern_scene::kPoemRows;
using fern_scene::kScrollerText;

// ---- Constant tables ----------------------------------------------------------------------

constexpr Real kPi = kExtendedPi;

// One affine map of the fern: x' = a x + b y, y' = c x + d y + f, taken while r <= limit.
struct FernMap {
  Real limit, a, b, c, d, f;
};
constexpr std::array<FernMap, 4> kFernMaps = {{
    {0.1_x, 0, 0, 0, 0.16_x, 0},                 // the stem
    {0.86_x, 0.85_x, 0.04_x, -0.04_x, 0.85_x, 1.6_x},  // the ever smaller copies up the frond
    {0.93_x, 0.2_x, -0.26_x, 0.23_x, 0.22_x, 1.6_x},   // the left leaflet
    {2.0_x, -0.15_x, 0.28_x, 0.26_x, 0.24_x, 0.44_x},  // the right leaflet (every r left)
}};

constexpr int kFernPoints = 64000;
constexpr int kDigitCount = 31;
constexpr int16_t kFirstDigitCell = 32;  // SmallFont's digit cells

// ---- Scene state --------------------------------------------------------------------------

// Set at the scene's own start; nothing carries over from another scene.
uint32_t StartTick = 0;
uint32_t LastDigitTick = 0;
std::array<uint8_t, kDigitCount> Digits{};

// ---- Private routines ---------------------------------------------------------------------

// The fern's 64000 points from (0, 0); each point's value is its thousand, 0..64. Nothing is
// clipped: PlotTexel's 16-bit offset runs a column past 255 into the next row and wraps rows.
void DrawFern(TextureMap texture) {
  float x = 0, y = 0;
  for (int i = 1; i <= kFernPoints; ++i) {
    const Real r = RandomReal();
    const FernMap* map = &kFernMaps[0];
    while (r > map->limit) ++map;
    const float nextX = static_cast<float>(map->a * x + map->b * y);
    const float nextY = static_cast<float>(map->c * x + map->d * y + map->f);
    x = nextX;
    y = nextY;
    PlotTexel(TruncToCoord(Real{x} * 70 + 160), TruncToCoord(220 - Real{y} * 50),
              static_cast<uint8_t>(i / 1000), texture);
  }
}

// The 10 x 21 block of digits: the counter runs 1..30, then 0..30 again.
void DrawDigitBlock(int16_t shift, int16_t colour, VirtualScreen buffer) {
  int k = 0;
  for (int16_t s = 1; s <= 10; ++s) {
    for (int16_t r = 4; r <= 24; ++r) {
      ++k;
      if (k > kDigitCount - 1) k = 0;
      DrawSmallGlyph(static_cast<int16_t>(7 * s + shift), static_cast<int16_t>(7 * r + shift),
                     static_cast<int16_t>(kFirstDigitCell + Digits[k]), 6, 6, colour, buffer);
    }
  }
}

void FillDigits() {
  for (uint8_t& digit : Digits) digit = static_cast<uint8_t>(Random(10));
}

}  // namespace

void RunFernScene() {
  // Set-up 1: latches, the rasterizer's rows (the whole screen) and the poem table.
  float fStart = 0, gStart = 0;
  QuadClipTop = 0;
  QuadClipBottom = 199;

  // Set-up 2: buffers from the scene heap, in this order.
  uint8_t* framePointer;
  uint8_t* glowPointer;
  VirtualScreen frame, glow;
  TextureMap fern;
  AllocScreen(framePointer, frame);
  AllocScreen(glowPointer, glow);
  AllocTexture(fern);

  // Set-up 3: a green ramp 1..128 and a grey ramp 129..254 as the target; the scene opens on
  // white. Entry 0 and target entry 255 keep what the previous scene left them.
  for (int i = 1; i <= 128; ++i)
    TargetPalette[i] = {static_cast<uint8_t>(i / 9), static_cast<uint8_t>(i / 4),
                        static_cast<uint8_t>(i / 7)};
  for (int i = 1; i <= 126; ++i) {
    const auto grey = static_cast<uint8_t>(i / 3 + 15);
    TargetPalette[128 + i] = {grey, grey, grey};
  }
  for (int i = 1; i <= 255; ++i) {
    CurrentPalette[i] = {63, 63, 63};
    SetDacColor(static_cast<uint8_t>(i), 63, 63, 63);
  }

  // Set-up 4: the fern on a background of 5, softened once (every texel then lies in 0..63).
  std::memset(fern, 5, kBufferStorage);
  DrawFern(fern);
  BlurTexture(fern);

  // Set-up 5 and 6.
  FillDigits();
  StartTick = LastDigitTick = FastTicks();
  float f = 1.0f, g = 0.0f, h = 260.0f;

  do {
    // The opening white falls toward the target; scene time.
    FadeStepDown();
    const auto t = static_cast<float>(Real(FastTicks() - StartTick) / 500);

    // Two fern layers with their own steps, the first smeared by the decay blur.
    const auto a = static_cast<float>(Sin(Real{t} / 6) * 80 + 180);
    const auto b = static_cast<float>(Cos(Real{t} / 7) * 80 + 180);
    RotoZoom(RoundToCoord(Real{a} * Sin(b * kPi / 180)),
             RoundToCoord(4 * Real{b} * Cos(a * kPi / 180)),
             fern, frame);
    BlurDecayBand(frame, frame);
    RotoZoomAdd(RoundToCoord(Real{b} * Sin(a * kPi / 180)),
                RoundToCoord(4 * Real{a} * Cos(b * kPi / 180)),
                fern, frame);

    // Now and then a cross of five sparkles in the glow buffer, unclipped (a dot past the
    // right edge comes in at the left one row lower); the glow blurs away.
    if (Random(4) == 1) {
      const auto x = static_cast<int16_t>(10 + Random(310));
      const auto y = static_cast<int16_t>(40 + Random(100));
      PlotSparkle(static_cast<int16_t>(x - 5), y, glow);
      PlotSparkle(static_cast<int16_t>(x + 5), y, glow);
      PlotSparkle(x, static_cast<int16_t>(y - 5), glow);
      PlotSparkle(x, static_cast<int16_t>(y + 5), glow);
      PlotSparkle(x, y, glow);
    }
    BlurDecayBand(glow, glow);

    // Fresh digits at most every 31 ticks; the block glows through the glow buffer and is
    // drawn sharp once more, one pixel down and right.
    if (FastTicks() > LastDigitTick + 30) {
      LastDigitTick = FastTicks();
      FillDigits();
    }
    DrawDigitBlock(0, 55, glow);
    AddScreen(glow, frame);
    DrawDigitBlock(1, 20, frame);

    // The letterbox strips, and the scroller in the lower one.
    FillBox(0, 0, 319, 30, 0, frame);
    FillBox(0, 170, 319, 200, 0, frame);  // row 200 lies outside and is skipped
    const auto scroll = static_cast<int32_t>(Trunc64(320 - Real{t} * 20));
    DrawText(kScrollerText, static_cast<int16_t>(scroll), 173, 40, frame);

    // Rise, gather and growth; each value keeps the first one past its bound.
    if (h > 0) h = static_cast<float>(260 - Real{t} * 50);
    if (MusicOrder >= 8 && f > 0) {
      if (fStart == 0) fStart = t;
      f = static_cast<float>(1 - (Real{t} - fStart));
    }
    if (MusicOrder >= 9 && g < 0.4f) {
      if (gStart == 0) gStart = t;
      g = static_cast<float>((Real{t} - gStart) / 3);
    }

    // The barrels; rz only shakes the column sideways.
    for (int i = 0; i < 6; ++i) {
      const float rx = AngleToRadians(static_cast<float>(360 * Cos(Real{t} / 4 + i)));
      const float ry = AngleToRadians(static_cast<float>(360 * Sin(Real{t} / 2 + i)));
      const float rz = AngleToRadians(static_cast<float>(360 * Sin(3 * Real{t} + i)));
      PerspectiveDistance = -300;
      ProjectBarrel(rx, ry, 0, static_cast<float>(0.1_x * Cos(i + 2 * Real{t}) + 0.2_x + g));
      const int16_t x = TruncToCoord(10 * Real{rz} * f + 260 +
                                     (60 * Cos(i + Real{t}) - 70) * (1 - Real{f}));
      const int16_t y = TruncToCoord(40 * i * Real{f} +
                                     (60 * Sin(i + Real{t}) + 110) * (1 - Real{f}) + h);
      DrawBarrel(x, y, 1.0f, kQuadShaded, fern, frame);
    }

    // The poem, added in: each ink pixel adds 129, which lands in the grey ramp.
    for (int row = 1; row <= 5; ++row) {
      const std::string_view line = kPoemRows[row - 1];
      for (int c = 1; c <= static_cast<int>(line.size()); ++c) {
        const auto code = static_cast<unsigned char>(line[c - 1]);
        if (code == ' ') continue;
        AddBigGlyph(static_cast<int16_t>(11 * c + 40), static_cast<int16_t>(14 * row + 30),
                    static_cast<int16_t>(code - 128), 11, 12, -128, frame);
      }
    }

    // The target turns white once, late in the scene; the fade up toward it starts on
    // the music.
    if (t > 20 && t < 21)
      for (auto& entry : TargetPalette) entry = {63, 63, 63};
    if (MusicOrder >= 9 && MusicRow > 30) FadeStepUp();

    PresentFrame(frame);
  } while (!SceneEnds(kSceneCues[3]));

  // Closing: Esc skips the wipe.
  if (EscHeld()) return;

  // The band keeps DAC 2's colour while black bars (colour 1) grow across the strips and the
  // strips (colour 0) darken from white.
  const VirtualScreen video = VideoMemory();
  ClearScreen(video);
  SetDacColor(1, 0, 0, 0);
  FillBox(0, 31, 319, 169, 2, video);
  for (int16_t s = 0; s <= 106; ++s) {
    const auto w = static_cast<int16_t>(3 * s);
    FillBox(static_cast<int16_t>(319 - w), 0, 319, 30, 1, video);
    FillBox(0, 170, w, 200, 1, video);
    WaitRetrace();  // always, whatever the retrace switch says
    if (s < 64) {
      const auto grey = static_cast<uint8_t>(63 - s);
      SetDacColor(0, grey, grey, grey);
    }
  }
}

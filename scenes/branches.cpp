// Scene 5: a grown branch pattern rotated and zoomed twice over the band, opened from a light
// field by black blinds; a column of jelly cubes rises at the left, squares orbit with glowing
// trails from order 11, a scroller runs below, and black curtains close near the end.
#include "scenes/branches.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "gfx/cp866.h"
#include "gfx/filters.h"
#include "gfx/mappers.h"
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
#include "scenes/scenes.h"

namespace branches {
namespace {

// ---- Texts ----------------------------------------------------------------------------------

// "Hello - these branches grew in 1547 little steps".
constexpr auto kScroller = Cp866("=- ЗДРАВСТВУЙ - ЭТИ ВЕТВИ ВЫРОСЛИ ЗА 1547 ШАЖКОВ -=");

// ---- Constants ------------------------------------------------------------------------------

using Real = Extended;  // the precision of every expression here

constexpr Real kPi = kExtendedPi;
// The growth turns its degrees into radians with this seven-digit value, not with pi.
constexpr Real kGrowthPi = 3.141592_x;

constexpr int kTicksPerUnit = 170;  // FastTicks per unit of scene time T
constexpr int16_t kLightField = 45;   // the overlay's start; 45 - 46 shows as colour 255
constexpr int16_t kOverlayShift = -46;
constexpr uint8_t kSquareColour = 40;
constexpr int16_t kScrollerColour = 30;
constexpr uint16_t kSquaresOrder = 11;  // the squares, and the curtains at row 51, from here
constexpr uint8_t kCurtainsAfterRow = 50;

std::array<Branch, kBranchCount> Branches;

}  // namespace

const std::string_view ScrollerLine = kScroller;

// ---- Private routines -----------------------------------------------------------------------

void PlotCross(int16_t x, int16_t y, uint8_t value, TextureMap texture) {
  const uint16_t column = static_cast<uint8_t>(x), row = static_cast<uint8_t>(y);
  const uint16_t centre = static_cast<uint16_t>(row * 256 + column);
  texture[centre] = value;
  texture[static_cast<uint16_t>(centre + 1)] = value;  // past column 255: the next row
  texture[static_cast<uint16_t>(centre - 1)] = value;  // before column 0: the previous row
  texture[static_cast<uint8_t>(row + 1) * 256 + column] = value;
  texture[static_cast<uint8_t>(row - 1) * 256 + column] = value;
}

BranchGrowth GrowBranches(float xScale, float yScale, TextureMap texture) {
  BranchGrowth growth;
  Branches[0] = Branch{60, 60, 90, 160.0, 190.0};
  growth.records = 1;
  int n = 0;  // the newest branch
  while (n < kBranchCount) {
    // Branches born during a pass first move in the next one.
    const int m = n;
    for (int k = 0; k <= m; ++k) {
      Branch& b = Branches[k];
      b.X = static_cast<double>(b.X - Cos(b.Angle * kGrowthPi / 180));
      b.Y = static_cast<double>(b.Y - Sin(b.Angle * kGrowthPi / 180));
      if (b.Countdown > 0) {
        --b.Countdown;
      } else {
        // Turn, shorten and fork: the new branch leaves 50 degrees to the other side.
        b.Angle = static_cast<int16_t>(b.Angle - 24);
        b.Length = static_cast<int16_t>(2 * b.Length / 3);
        b.Countdown = b.Length;
        ++n;
        if (n < kBranchCount) {
          Branches[n] = Branch{b.Length, b.Length, static_cast<int16_t>(b.Angle + 50), b.X, b.Y};
          ++growth.records;
        }
      }
      const int16_t px = RoundToCoord(b.X * Real{xScale});
      const int16_t py = RoundToCoord(b.Y * Real{yScale});
      const auto value = static_cast<uint8_t>(growth.steps / 25);
      // Four copies, mirrored about the diagonal and top to bottom.
      PlotCross(px, static_cast<int16_t>(py + 20), value, texture);
      PlotCross(static_cast<int16_t>(py + 20), px, value, texture);
      PlotCross(px, static_cast<int16_t>(300 - py), value, texture);
      PlotCross(static_cast<int16_t>(300 - py), px, value, texture);
      ++growth.steps;
    }
    ++growth.passes;
  }
  growth.newest = n;
  return growth;
}

void MakeBranchTexture(TextureMap texture) {
  for (int i = 0; i < kBufferStorage; ++i) texture[i] = 1;
  GrowBranches(1.0f, 1.0f, texture);
  BlurTexture(texture);  // every texel 0..63 from here
  for (int i = 1; i <= 65534; ++i) texture[i] = static_cast<uint8_t>(texture[i] + Random(2));
}

}  // namespace branches

// ---- The scene ------------------------------------------------------------------------------

void RunBranchScene() {
  using branches::Real;

  // Set-up: the buffers, the overlay's light field, the texture and the palette.
  uint8_t* pointer;
  VirtualScreen frame, overlay;
  TextureMap texture;
  AllocScreen(pointer, frame);
  AllocScreen(pointer, overlay);
  AllocTexture(texture);
  float wipeStart = 0, w = 0, v = 0;
  QuadClipTop = 0;
  QuadClipBottom = 199;

  FillScreen(branches::kLightField, overlay);
  branches::MakeBranchTexture(texture);

  // The palette goes straight to the DAC; entries 0 and 127 keep the previous scene's colours.
  {
    uint8_t r = 30, g = 10;
    for (int i = 1; i <= 63; ++i) {
      if (r < 50) ++r;
      if (g < 63) ++g;
      SetDacColor(static_cast<uint8_t>(i), r / 2, g / 2, 10);
      SetDacColor(static_cast<uint8_t>(127 - i), 25, 31, 10);
    }
    for (int i = 128; i <= 210; ++i)
      SetDacColor(static_cast<uint8_t>(i), 10, static_cast<uint8_t>((i - 128) / 2 + 10),
                  static_cast<uint8_t>(Trunc64((i - 128) / 1.4_x)));
    for (int i = 1; i <= 4; ++i)
      SetDacColor(static_cast<uint8_t>(i), static_cast<uint8_t>(2 * i + 2),
                  static_cast<uint8_t>(i + 3), 0);
    for (int i = 211; i <= 255; ++i)
      SetDacColor(static_cast<uint8_t>(i), static_cast<uint8_t>(Trunc64((i - 211) / 1.2_x)),
                  static_cast<uint8_t>(i - 201), static_cast<uint8_t>(i - 201));
  }
  const uint32_t startTick = FastTicks();

  while (true) {
    const float t = static_cast<float>(Real(FastTicks() - startTick) / branches::kTicksPerUnit);
    const float a = static_cast<float>(Sin(t / 8.0_x) * 180 + 290);
    const float b = static_cast<float>(Cos(t / 9.0_x) * 180 + 290);

    // Two walks over the texture, the second added onto the first.
    RotoZoom(RoundToCoord(b * Cos(b * branches::kPi / 180)),
             RoundToCoord(a * Sin(a * branches::kPi / 180)), texture, frame);
    RotoZoomAdd(RoundToCoord(a * Sin(b * branches::kPi / 180)),
                RoundToCoord(2.0_x * b * Cos(a * branches::kPi / 180)), texture, frame);

    // Blinds: 31 black lines, each sweeping 11 columns of the light field; what they pass
    // stays black, as the overlay is never cleared.
    if (w < 3 && t > 5) {
      w = static_cast<float>((t - 5.0_x) / 5);
      for (int j = 0; j <= 30; ++j) {
        int64_t step = Trunc64(25.0_x * w - j);
        if (step < 0) step = 0;
        if (step > 10) step = 10;
        DrawVLine(static_cast<int16_t>(11 * j + step), 10, 190, 0, overlay);
      }
    }

    // Orbiting squares, blurred into fading trails and combed on alternate lines.
    if (MusicOrder >= branches::kSquaresOrder) {
      const float p = static_cast<float>(Abs(Cos(2.0_x * t) * 20 + 50));
      const float q = static_cast<float>(Abs(Sin(t / 2.0_x) * 3 + 7));
      for (int j = 0; j <= 5; ++j) {
        const Real x = Cos(j + Real{t}) * p + 210;
        const Real y = Sin(j + Real{t}) * (p - 10.0_x) + 100;
        FillBox(TruncToCoord(x), TruncToCoord(y), TruncToCoord(x + q), TruncToCoord(y + q),
                branches::kSquareColour, overlay);
      }
      BlurDecayBand(overlay, overlay);
      ShiftOddLines(0, 30, 170, 2, overlay);
    }

    OverlayScreen(branches::kOverlayShift, overlay, frame);

    // Letterbox strips (row 200 lies outside and is dropped).
    for (int16_t y = 0; y <= 30; ++y) DrawSpan(0, 319, y, 0, frame);
    for (int16_t y = 170; y <= 200; ++y) DrawSpan(0, 319, y, 0, frame);

    const auto scroll = static_cast<int32_t>(Trunc64(320 - 10.0_x * t));
    DrawText(branches::ScrollerLine, static_cast<int16_t>(scroll), 173, branches::kScrollerColour,
             frame);

    // Four jelly cubes: each corner pulled in and out on its own phase, rising into place.
    for (int p = 0; p <= 3; ++p) {
      std::array<float, 24> c;
      for (int j = 0; j <= 23; ++j) c[j] = static_cast<float>(Cos(2.0_x * t + j + p) + 2);
      CubeVertices[0] = {-c[0], -c[1], -c[2]};
      CubeVertices[1] = {-c[3], -c[4], c[5]};
      CubeVertices[2] = {-c[6], c[7], -c[8]};
      CubeVertices[3] = {-c[9], c[10], c[11]};
      CubeVertices[4] = {c[12], -c[13], -c[14]};
      CubeVertices[5] = {c[15], -c[16], c[17]};
      CubeVertices[6] = {c[18], c[19], -c[20]};
      CubeVertices[7] = {c[21], c[22], c[23]};
      const float rx = AngleToRadians(static_cast<float>(360 * Cos(t / 8.0_x + p)));
      const float ry = AngleToRadians(static_cast<float>(360 * Sin(t / 8.0_x + p)));
      CubeTexExtent[0] = static_cast<uint8_t>(Trunc64(Cos(t / 2.0_x) * 105 + 150));
      CubeTexExtent[1] = static_cast<uint8_t>(Trunc64(Cos(t / 4.0_x) * 105 + 150));
      CubeTexExtent[2] = static_cast<uint8_t>(Trunc64(Sin(t + 3.0_x) * 105 + 150));
      CubeTexExtent[3] = static_cast<uint8_t>(Trunc64(Sin(Real{t}) * 105 + 150));
      PerspectiveDistance = 10;
      ProjectCube(rx, ry, 0, 10);
      if (v < 200) v = static_cast<float>(10.0_x * t);  // kept once it has reached 200
      DrawCube(70, static_cast<int16_t>(60 * p + 10 + TruncToCoord(200.0_x - v)), 1.0f, 3, texture,
               frame);
    }

    // Curtains from order 11 row 51, closing from both sides at 30 pixels per unit of T.
    if (MusicOrder == branches::kSquaresOrder && MusicRow > branches::kCurtainsAfterRow) {
      if (wipeStart == 0) wipeStart = t;
      const Real closed = (Real{t} - wipeStart) * 30;
      for (int16_t y = 0; y <= 199; ++y) {
        DrawSpan(0, TruncToCoord(closed), y, 0, frame);
        DrawSpan(319, TruncToCoord(319 - closed), y, 0, frame);
      }
    }

    PresentFrame(frame);  // after the retrace unless SkipRetrace is 1

    if (SceneEnds(kSceneCues[4])) break;
  }
}

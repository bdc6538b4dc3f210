// The opening scene: a texture of random digits rotozoomed twice over the letterbox band in a
// pulsing orange-brown ramp, nine rings orbiting a point that travels from the upper left to
// the lower right, two words of tilted 3D letters seen only through the rings, and a caption.
#include "scenes/digit_rings.h"

#include <cstdint>
#include <cstring>

#include "gfx/cp866.h"
#include "gfx/filters.h"
#include "gfx/fonts.h"
#include "gfx/mappers.h"
#include "gfx/mesh_text.h"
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

// ---- Texts ----------------------------------------------------------------------------------

namespace {
// "svet est": there is light.
constexpr auto kWordOne = Cp866("svet");
constexpr auto kWordTwo = Cp866("est");
// "1 ПУСК": launch one.
constexpr auto kLabel = Cp866("1ПУСК");
}  // namespace

const std::string_view DigitRingsWordOne = kWordOne;
const std::string_view DigitRingsWordTwo = kWordTwo;
const std::string_view DigitRingsLabel = kLabel;

namespace {

// ---- Constant tables ------------------------------------------------------------------------

constexpr Extended kPi = kExtendedPi;

constexpr uint8_t kPlainTexel = 10;         // the texture's ground
constexpr uint8_t kDigitTexel = 62;         // a lit font pixel of a digit
constexpr int16_t kFirstDigitCell = 32;     // SmallFont cells 32..40 are 1..9, 41 is 0
constexpr int16_t kDigitPitch = 28;         // texels from one digit to the next
constexpr int16_t kDigitMargin = 5;         // column and row of the first digit's origin
constexpr uint32_t kTicksPerDigitSet = 60;  // the digits change only after more than this
constexpr Extended kTicksPerUnit = 550;     // FastTicks per unit of scene time T

constexpr uint8_t kWordColour = 253;    // grey: the 3D words and the caption
constexpr uint8_t kInsideColour = 254;  // black: the inside of a ring
constexpr uint8_t kRimColour = 255;     // dark red: the rim of a ring
constexpr int16_t kLabelOffset = 252;   // SmallFont ink is 1, so the caption comes out as 253

constexpr int16_t kRingCount = 9;
constexpr int16_t kRingStart = 50;  // both coordinates of the ring centre until the travel

// ---- Scene state and drawing copies ---------------------------------------------------------

float StartTick = 0;         // FastTicks at the start, as a real
uint32_t LastDigitTick = 0;  // FastTicks at the last rebuild of the digits
float EyeDistance = 0;

void FillCircle(int16_t cx, int16_t cy, int16_t r, uint8_t c, VirtualScreen t) {
  FillCircleWith<DrawSpan, ComputedRoot>(cx, cy, r, c, t);
}
// Letters land only on pixels of 254 in rows 31..169: the words show through the rings alone.
void DrawTextMesh(std::string_view w, int16_t x, int16_t y, uint8_t c, float scale, int16_t advance,
                  VirtualScreen s) {
  DrawTextMeshWith<EyeDistance, FillTriangleBand254>(w, x, y, c, scale, advance, s);
}

// ---- Private routines -----------------------------------------------------------------------

// Degrees to radians.
MeshReal Degrees(float r) { return MeshReal{r} * kPi / 180; }

// New random digits, 9 x 9 of them, each font pixel a 5 x 5 block of texels. The fill covers
// only 64000 bytes (rows 0..249): the bottom digits' lowest rows (250..253) are never cleared,
// so what they draw there piles up from one set to the next.
void RebuildDigits(TextureMap texture) {
  FillScreen(kPlainTexel, texture);
  for (int16_t a = 0; a <= 8; ++a) {
    for (int16_t b = 0; b <= 8; ++b) {
      const int16_t cell = static_cast<int16_t>(kFirstDigitCell + Random(10));
      const uint8_t* ink = &SmallFont[cell * kSmallCellWidth * kSmallCellHeight];
      const auto column = static_cast<int16_t>(kDigitPitch * a + kDigitMargin);
      const auto row = static_cast<int16_t>(kDigitPitch * b + kDigitMargin);
      for (int16_t py = 0; py < kSmallCellHeight; ++py) {
        for (int16_t px = 0; px < kSmallCellWidth; ++px) {
          if (ink[py * kSmallCellWidth + px] != 1) continue;
          FillRect(static_cast<int16_t>(column + 4 * px), static_cast<int16_t>(row + 4 * py),
                   static_cast<int16_t>(column + 4 + 4 * px),
                   static_cast<int16_t>(row + 4 + 4 * py), kDigitTexel, texture);
        }
      }
    }
  }
}

// The ramp of entries 1..63, repeated in 64..126 so that the sum of both layers shows it too;
// e = 0 is the brightest, e = 63 all black.
void PulseRamp(float previousT) {
  const int16_t e = TruncToCoord(Cos(2 * MeshReal{previousT}) * 32 + 31);
  for (int16_t i = 1; i <= 63; ++i) {
    int16_t red = static_cast<int16_t>(i - e);
    int16_t green = static_cast<int16_t>(i / 2 - e);
    if (red < 0) red = 0;
    if (green < 0) green = 0;
    SetDacColor(static_cast<uint8_t>(i), static_cast<uint8_t>(red), static_cast<uint8_t>(green),
                static_cast<uint8_t>(green));
    SetDacColor(static_cast<uint8_t>(i + 63), static_cast<uint8_t>(red),
                static_cast<uint8_t>(green), static_cast<uint8_t>(green));
  }
}

// The centre of ring k at time T around (cx, cy); rims and insides use the same one.
void RingCentre(int16_t k, float T, int16_t cx, int16_t cy, int16_t& x, int16_t& y) {
  x = static_cast<int16_t>(cx + TruncToCoord(Cos(k + MeshReal{T}) * (k + 20)));
  y = static_cast<int16_t>(cy + TruncToCoord(Sin(2 * MeshReal{T} + 2 * k) * (k + 20)));
}

}  // namespace

// ---- The scene ------------------------------------------------------------------------------

void RunDigitRingsScene() {
  TextureMap DigitTexture;
  AllocTexture(DigitTexture);
  std::memset(DigitTexture, kPlainTexel, kBufferStorage);
  uint8_t* framePointer;
  VirtualScreen frame;
  AllocScreen(framePointer, frame);
  // Mode 13h again: the default palette and a clear screen.
  pc::SetVideoMode(pc::kGraphicsMode);
  SetDacColor(kRimColour, 33, 16, 16);
  SetDacColor(kInsideColour, 0, 0, 0);
  SetDacColor(kWordColour, 50, 50, 50);
  int16_t CX = kRingStart, CY = kRingStart;
  EyeDistance = 1000.0f;
  LastDigitTick = FastTicks();
  StartTick = static_cast<float>(FastTicks());

  float T = 0;  // until step 4 of the first frame, the previous frame's time is 0
  do {
    // New digits at most once per 61 ticks (the 32-bit sum wraps with the clock).
    if (FastTicks() > static_cast<uint32_t>(LastDigitTick + kTicksPerDigitSet)) {
      LastDigitTick = FastTicks();
      RebuildDigits(DigitTexture);
    }
    // The brightness pulse follows the previous frame's time.
    PulseRamp(T);
    ClearScreen(frame);
    T = static_cast<float>((MeshReal(FastTicks()) - StartTick) / kTicksPerUnit);

    const auto R1 =
        static_cast<float>(Sin(MeshReal{T} / 2) * (Cos(MeshReal{T} / 5) * 30 + 40) + 70);
    const auto R2 =
        static_cast<float>(Cos(MeshReal{T} / 3) * (Sin(MeshReal{T} / 6) * 30 + 40) + 70);
    RotoZoom(RoundToCoord(R2 * Cos(Degrees(R2))), RoundToCoord(R1 * Sin(Degrees(R1))),
             DigitTexture, frame);
    BlurScreen(frame);
    RotoZoomAdd(static_cast<int16_t>(5 * RoundToCoord(R1 * Cos(Degrees(R1))) + 7),
                static_cast<int16_t>(RoundToCoord(5 * R2 * Sin(Degrees(R2))) + 7),
                DigitTexture, frame);

    // The rings travel from (50, 50) to near (250, 150) during 3 < T < 5.5 and stay there.
    if (T > 3 && T < 5.5) {
      CX = TruncToCoord((MeshReal{T} - 3) * 80 + 50);
      CY = TruncToCoord((MeshReal{T} - 3) * 40 + 50);
    }
    // Every rim before any inside: later insides cover earlier rims where rings overlap.
    for (int16_t k = 0; k < kRingCount; ++k) {
      int16_t x, y;
      RingCentre(k, T, CX, CY, x, y);
      FillCircle(x, y, static_cast<int16_t>(4 * k), kRimColour, frame);
    }
    for (int16_t k = 0; k < kRingCount; ++k) {
      int16_t x, y;
      RingCentre(k, T, CX, CY, x, y);
      FillCircle(x, y, static_cast<int16_t>(4 * k - 2), kInsideColour, frame);
    }

    DrawTextMesh(kWordOne, static_cast<int16_t>(TruncToCoord(Cos(MeshReal{T}) * 50) + 20), 50,
                 kWordColour, 0.5f, 30, frame);
    DrawTextMesh(kWordTwo, static_cast<int16_t>(TruncToCoord(Sin(MeshReal{T}) * 50) + 200),
                 150, kWordColour, 0.5f, 30, frame);
    DrawText(kLabel, 275, 180, kLabelOffset, frame);

    PresentFrame(frame);
  } while (!SceneEnds(kSceneCues[0]));

  ClearScreen(VideoMemory());
}

/*
 * Composes each frame off screen, filling the buffer, drawing the digit over it and presenting it,
 * then tests the keyboard and the music position, so at least one frame is shown.
 */
#include "scenes/placeholder.h"

#include "gfx/screen.h"
#include "machine/pc.h"
#include "music/player.h"
#include "runtime/timer.h"
#include "scenes/scenes.h"

namespace {

// 5x7 digits, one byte a row, bit 4 leftmost.
constexpr uint8_t kDigits[10][7] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}};

void DrawBigDigit(int digit, uint8_t colour, VirtualScreen screen) {
  constexpr int kScale = 16;
  // Centres the 80-pixel-wide digit: on a 320-pixel row, left is (320 - 80) / 2 = 120.
  const int left = (kScreenWidth - 5 * kScale) / 2, top = (kScreenHeight - 7 * kScale) / 2;
  for (int row = 0; row < 7; ++row)
    for (int column = 0; column < 5; ++column) {
      // Column 0 tests bit 4, so a row of 0x0E lights columns 1 to 3; unlit cells keep the
      // background.
      if (!(kDigits[digit][row] & (0x10 >> column))) continue;
      for (int y = 0; y < kScale; ++y)
        for (int x = 0; x < kScale; ++x)
          screen[(top + row * kScale + y) * kScreenWidth + left + column * kScale + x] = colour;
    }
}

// A negative cue row matches on the order alone: scene 4 stops at order 10 on any row, scene 2
// needs order 1 and row 50.
bool CueReached(int number) {
  const SceneCue& cue = kSceneCues[number - 1];
  return MusicOrder == cue.order && (cue.row < 0 || MusicRow == cue.row);
}

}  // namespace

// The number indexes both the digits and, less one, the cues, so it must be 1 to 6.
void RunPlaceholderScene(int number, uint8_t colour) {
  uint8_t* pointer;
  VirtualScreen frame;
  AllocScreen(pointer, frame);
  uint32_t start = FastTicks();
  do {
    // A slow pulse of the number shows the clock is running.
    uint32_t t = (FastTicks() - start) / 64;
    FillScreen(colour, frame);
    DrawBigDigit(number, uint8_t(t % 2 ? 15 : 0), frame);
    PresentFrame(frame);
  } while (pc::InPort(0x60) != pc::kScanEsc && !CueReached(number));
}

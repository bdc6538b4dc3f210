// The branch scene's set-up routines and its scroller: the growth of the branching figure and
// the texture made from it. They belong to scenes/branches.cpp alone; they are declared here so
// that its test can grow a texture and read the text without running the scene.
#pragma once

#include <cstdint>
#include <string_view>

#include "gfx/screen.h"

namespace branches {

// One growing branch: a straight piece of Length steps that turns and forks when Countdown
// runs out. Angle in degrees, the position in texture units.
struct Branch {
  int16_t Length;
  int16_t Countdown;
  int16_t Angle;
  double X, Y;
};

constexpr int kBranchCount = 160;

// The scroller of the lower strip, in CP866.
extern const std::string_view ScrollerLine;

// How a growth went: passes over the branches, steps plotted, the newest branch number (which
// counts on past the table within the last pass) and the records made.
struct BranchGrowth {
  int passes = 0;
  int steps = 0;
  int newest = 0;
  int records = 0;
};

// Sets the five texels of a cross about (x mod 256, y mod 256); the left and right arms wrap
// into the neighbouring rows, the upper and lower arms round the texture.
void PlotCross(int16_t x, int16_t y, uint8_t value, TextureMap texture);
// Grows the branching figure into the texture, four mirrored copies of every step.
BranchGrowth GrowBranches(float xScale, float yScale, TextureMap texture);
// The scene's texture: the figure on a field of 1, blurred, with noise on all texels but the
// first and the last.
void MakeBranchTexture(TextureMap texture);

}  // namespace branches

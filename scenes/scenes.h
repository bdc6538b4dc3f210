// The six scenes of the show, in the order they run, and where the music ends each of them.
#pragma once

#include <cstdint>

void RunDigitRingsScene();
void RunZoomTitleScene();
void RunBlobCloudScene();
void RunFernScene();
void RunBranchScene();
void RunGreetingsScene();

// The song position at which a scene leaves its frame loop: MusicOrder = order and, where
// `row` is not negative, MusicRow = row.
struct SceneCue {
  uint16_t order;
  int16_t row;
};
constexpr SceneCue kSceneCues[6] = {{1, -1}, {1, 50}, {5, 52}, {10, -1}, {12, -1}, {17, 63}};

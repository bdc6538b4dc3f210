#include "shell/show_start.h"

#include "scenes/scenes.h"

SongPosition ShowStartPosition(int scene) {
  const SceneCue& cue = kSceneCues[scene - 2];
  // The position reads one row ahead of the row sounding, so start one row before the cue.
  int row = cue.row < 0 ? 0 : cue.row;
  if (row == 0) return {uint16_t(cue.order - 1), 63};
  return {cue.order, uint8_t(row - 1)};
}

// Starting the show part-way (the capture tool's --scene): the scene to begin with, and the
// song position from which the scene before it would have ended on its cue.
#pragma once

#include <cstdint>

extern int FirstScene;  // 1 normally

struct SongPosition {
  uint16_t order;
  uint8_t row;
};

// The row sounding when scene `scene - 1` meets its cue, so that the song reads that cue at once.
SongPosition ShowStartPosition(int scene);

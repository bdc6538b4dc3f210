// Starting the show part-way (the capture tool's --scene): the song position from which the
// scene before would have ended on its cue.
#pragma once

#include <cstdint>

struct SongPosition {
  uint16_t order;
  uint8_t row;
};

// The row sounding when scene `scene - 1` meets its cue, so that the song reads that cue at once.
SongPosition ShowStartPosition(int scene);

// STAND-IN scene body until the real scenes land: a plain colour with the scene's number
// drawn large, presented every frame until the scene's music cue or Esc.
#pragma once

#include <cstdint>

void RunPlaceholderScene(int number, uint8_t colour);

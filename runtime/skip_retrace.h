// The retrace switch of the command line, read by every frame presentation.
#pragma once

#include <cstdint>

// 1 after a retrace switch: frames are then shown without waiting for the vertical retrace.
// Only the value 1 skips the wait.
extern uint8_t SkipRetrace;

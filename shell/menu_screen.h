// The menu picture: the three block-letter captions in crunched form, generated at build time
// by tools/crunch from the text art in shell/menu_screen.txt.
#pragma once

#include <cstddef>
#include <cstdint>

extern const uint8_t MenuScreen[];      // crunched bytes, unpacked by Uncrunch
extern const std::size_t kMenuScreenSize;  // their count

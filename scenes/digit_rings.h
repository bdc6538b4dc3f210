// The texts of the opening scene (the digit rotozoom with rings), in CP866: the two words of
// 3D glyph letters and the caption of the lower strip. The scene itself is RunDigitRingsScene
// in scenes/scenes.h; these are declared apart so that its test can check them.
#pragma once

#include <string_view>

extern const std::string_view DigitRingsWordOne;  // four glyph letters
extern const std::string_view DigitRingsWordTwo;  // three glyph letters
extern const std::string_view DigitRingsLabel;    // a digit and four Cyrillic capitals

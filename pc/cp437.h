// Code page 437, the character set of the PC's text mode: which Unicode character each of its
// 256 codes shows. The text font is built from it, and console text leaves for UTF-8 through it.
#pragma once

#include <cstdint>

// The Unicode character drawn for a CP437 code; 1..31 are the glyphs (smileys, card suits,
// arrows) the VGA shows for control codes, and 0 gives U+0000, which the font leaves blank.
char32_t Cp437ToUnicode(uint8_t code);

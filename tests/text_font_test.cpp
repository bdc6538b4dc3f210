// The text mode's font and character set: the block characters the menu is built from, and a
// glyph for every code that shows something.
#include "picture/text_font.h"

#include <gtest/gtest.h>

#include <set>

#include "pc/cp437.h"

namespace {

// The two halves must meet without gap or overlap: row 7 is the last of the upper block 0xDF, row
// 8 the first of the lower block 0xDC.
TEST(TextFont, BlockCharactersAreExactHalvesAndWhole) {
  for (int row = 0; row < 16; ++row) {
    EXPECT_EQ(kTextFont[0xDB][row], 0xFF) << row;
    EXPECT_EQ(kTextFont[0xDC][row], row >= 8 ? 0xFF : 0x00) << row;
    EXPECT_EQ(kTextFont[0xDF][row], row < 8 ? 0xFF : 0x00) << row;
  }
}

TEST(TextFont, EveryCodeButTheBlankOnesHasAGlyph) {
  for (int code = 0; code < 256; ++code) {
    // Collects the set pixels of all 16 rows, so it stays 0 only for a wholly empty glyph.
    int ink = 0;
    for (int row = 0; row < 16; ++row) ink |= kTextFont[code][row];
    const bool blank = code == 0x00 || code == 0x20 || code == 0xFF;
    // Checks both ways: the three blank codes must stay empty as well.
    EXPECT_EQ(ink == 0, blank) << "code " << std::hex << code;
  }
}

TEST(Cp437, CharactersOfEachRange) {
  struct Case {
    uint8_t code;
    char32_t unicode;
  };
  // Includes codes on both sides of a range's edge, such as 0x1F and 0x20, or 0x7E, 0x7F and 0x80.
  const Case cases[] = {
      {0x00, 0x0000}, {0x01, 0x263A}, {0x07, 0x2022}, {0x1F, 0x25BC}, {0x20, 0x0020},
      {0x41, 0x0041}, {0x7E, 0x007E}, {0x7F, 0x2302}, {0x80, 0x00C7}, {0x9E, 0x20A7},
      {0xB0, 0x2591}, {0xC9, 0x2554}, {0xDB, 0x2588}, {0xDC, 0x2584}, {0xDF, 0x2580},
      {0xE1, 0x00DF}, {0xFE, 0x25A0}, {0xFF, 0x00A0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Cp437ToUnicode(c.code), c.unicode) << "code " << int(c.code);
  // A set drops duplicates, so 256 entries prove that each code has its own character.
  std::set<char32_t> seen;
  for (int code = 0; code < 256; ++code) seen.insert(Cp437ToUnicode(uint8_t(code)));
  EXPECT_EQ(seen.size(), 256u) << "two codes share a character";
}

}  // namespace

// Uncrunch against small hand-made streams, and the menu picture against its text art.
#include "shell/uncrunch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "shell/menu_screen.h"

namespace {

// Fills the screen before unpacking. No expected character or attribute has this value, so a byte
// that still holds it was not written.
constexpr uint8_t kUntouched = 0xEE;
using TextScreen = std::array<uint8_t, 4000>;

// The attribute lies at offset + 1, so offsets are even. A row is 80 cells of 2 bytes, which makes
// offset 160 the start of the second row.
struct Cell {
  int offset;  // byte offset of the cell in text memory
  uint8_t character, attribute;
};

struct Case {
  const char* name;
  std::vector<uint8_t> input;
  // A length shorter than the input shows where reading stops: {25, 1, 'y'} with length 2 must
  // give two spaces and no 'y'.
  std::size_t length;  // bytes handed to Uncrunch; 0 means all of `input`
  std::vector<Cell> expected;  // every other byte stays untouched
};

// The attribute starts at 0 and its parts change separately. In {0x13, 27, 0x05, 'x'}, 13h sets
// background 3 (30h), 27 flips the blink bit (B0h) and 05h sets the foreground, so 'x' gets B5h.
TEST(Uncrunch, Codes) {
  const std::vector<Case> cases = {
      {"foreground 0..15",
       {0x0C, 'x', 0x00, 'y', 0x0F, 'z'},
       0,
       {{0, 'x', 0x0C}, {2, 'y', 0x00}, {4, 'z', 0x0F}}},
      {"foreground keeps background and blink", {0x13, 27, 0x05, 'x'}, 0, {{0, 'x', 0xB5}}},
      {"background 16..23 keeps foreground and blink",
       {27, 0x0A, 0x17, 'x', 0x10, 'y', 0x14, 'z'},
       0,
       {{0, 'x', 0xFA}, {2, 'y', 0x8A}, {4, 'z', 0xCA}}},
      {"24 moves 160 bytes on from the line start, not from the cell",
       {'a', 'b', 'c', 24, 'd', 24, 'e'},
       0,
       {{0, 'a', 0}, {2, 'b', 0}, {4, 'c', 0}, {160, 'd', 0}, {320, 'e', 0}}},
      {"25 with 0 writes one space", {0x01, 25, 0, 'z'}, 0, {{0, ' ', 0x01}, {2, 'z', 0x01}}},
      {"25 with n writes n + 1 spaces",
       {0x03, 25, 3},
       0,
       {{0, ' ', 3}, {2, ' ', 3}, {4, ' ', 3}, {6, ' ', 3}}},
      {"26 with 0 and 41h writes one A", {26, 0, 0x41, 'z'}, 0, {{0, 'A', 0}, {2, 'z', 0}}},
      {"26 takes its character byte literally, even a code",
       {0x02, 26, 2, 24},
       0,
       {{0, 24, 2}, {2, 24, 2}, {4, 24, 2}}},
      {"27 toggles blink", {27, 'a', 27, 'b'}, 0, {{0, 'a', 0x80}, {2, 'b', 0x00}}},
      {"28..31 are ignored", {0x09, 28, 29, 30, 31, 'q'}, 0, {{0, 'q', 0x09}}},
      {"the length counts the count bytes of 25", {25, 1, 'y'}, 2, {{0, ' ', 0}, {2, ' ', 0}}},
      {"the length counts the count and character of 26",
       {26, 4, 'x', 'y'},
       3,
       {{0, 'x', 0}, {2, 'x', 0}, {4, 'x', 0}, {6, 'x', 0}, {8, 'x', 0}}},
      {"the length counts colour codes", {0x01, 'a', 0x02, 'b'}, 3, {{0, 'a', 0x01}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen screen;
    screen.fill(kUntouched);
    // Copied after the fill, so a byte that no cell lists must still be untouched. This also
    // catches writes past the last expected cell.
    TextScreen expected = screen;
    for (const Cell& cell : c.expected) {
      expected[cell.offset] = cell.character;
      expected[cell.offset + 1] = cell.attribute;
    }
    Uncrunch(c.input.data(), screen.data(), c.length ? c.length : c.input.size());
    for (std::size_t i = 0; i < screen.size(); ++i)
      ASSERT_EQ(screen[i], expected[i]) << "byte " << i;
  }
}

// The art's stand-ins for the three block characters.
uint8_t ArtCharacter(char c) {
  // In code page 437 DBh is the full block, DFh the upper half and DCh the lower half. Other
  // characters, the space among them, stand for themselves.
  switch (c) {
    case '#': return 0xDB;
    case '^': return 0xDF;
    case '_': return 0xDC;
    default: return static_cast<uint8_t>(c);
  }
}

// A file that cannot be opened gives no rows rather than an error, so the caller has to check for
// an empty result.
std::vector<std::string> ReadArt() {
  std::ifstream in(std::string(GLIMT_SOURCE_DIR) + "/shell/menu_screen.txt");
  std::vector<std::string> rows;
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  return rows;
}

constexpr int kMenuRows = 23;

TEST(MenuScreen, UnpacksToTheArtCellForCell) {
  const std::vector<std::string> art = ReadArt();
  ASSERT_FALSE(art.empty());
  ASSERT_LE(art.size(), std::size_t(kMenuRows));
  TextScreen screen;
  screen.fill(kUntouched);
  Uncrunch(MenuScreen, screen.data(), kMenuScreenSize);
  for (int row = 0; row < kMenuRows; ++row) {
    // The art may leave out blank rows at the bottom and blanks at the end of a line; both are
    // compared as spaces.
    std::string line = row < int(art.size()) ? art[row] : "";
    // Must come before the resize, which would silently cut a longer line to 80 characters and
    // hide the surplus.
    ASSERT_LE(line.size(), 80u) << "row " << row + 1;
    line.resize(80, ' ');
    for (int column = 0; column < 80; ++column) {
      // Row and column count from 0 here and from 1 in the messages: row 2, column 3 is byte (2 *
      // 80 + 3) * 2 = 326.
      const int at = (row * 80 + column) * 2;
      ASSERT_EQ(screen[at], ArtCharacter(line[column]))
          << "row " << row + 1 << " column " << column + 1;
      // Blank cells need the attribute too, so the stream has to write its spaces; moving past
      // them would leave EEh here.
      ASSERT_EQ(screen[at + 1], 0x01) << "row " << row + 1 << " column " << column + 1;
    }
  }
  // 23 rows end at byte 3680, so the last 320 bytes must keep the fill value.
  for (int at = kMenuRows * 160; at < 4000; ++at)
    ASSERT_EQ(screen[at], kUntouched) << "rows 24 and 25 are left alone";
}

// First and last columns (1-based) holding a block character in rows first..last, 0 if none.
std::pair<int, int> InkColumns(const TextScreen& screen, int first_row, int last_row) {
  // Columns count from 1, which leaves 0 free to mean that nothing was found. Without the test for
  // a zero left, no column would ever be smaller and left would stay 0.
  int left = 0, right = 0;
  for (int row = first_row; row <= last_row; ++row)
    for (int column = 1; column <= 80; ++column)
      if (screen[((row - 1) * 80 + column - 1) * 2] != ' ') {
        if (!left || column < left) left = column;
        right = std::max(right, column);
      }
  return {left, right};
}

TEST(MenuScreen, CaptionsSitInTheirRowsAndColumns) {
  TextScreen screen;
  screen.fill(kUntouched);
  Uncrunch(MenuScreen, screen.data(), kMenuScreenSize);
  // Steps over the attributes and looks at characters only. InkColumns takes anything but a space
  // as ink, even an unwritten EEh, so this loop has to pass first for its results to mean block
  // characters.
  for (int at = 0; at < kMenuRows * 160; at += 2) {
    const uint8_t c = screen[at];
    ASSERT_TRUE(c == ' ' || c == 0xDB || c == 0xDC || c == 0xDF) << "cell " << at / 2;
  }
  EXPECT_EQ(InkColumns(screen, 3, 6), std::make_pair(1, 79));  // AUTODETECT
  EXPECT_EQ(InkColumns(screen, 11, 14).first, 3);              // SET MANUAL
  EXPECT_EQ(InkColumns(screen, 19, 22).first, 10);             // NO SOUND
  // Nothing outside the three captions' rows.
  for (auto [first, last] : {std::pair{1, 2}, {7, 10}, {15, 18}, {23, 23}})
    EXPECT_EQ(InkColumns(screen, first, last).first, 0) << "rows " << first << ".." << last;
  // Every caption row has ink: the letters are four rows high.
  for (int row : {3, 4, 5, 6, 11, 12, 13, 14, 19, 20, 21, 22})
    EXPECT_NE(InkColumns(screen, row, row).first, 0) << row;
}

}  // namespace

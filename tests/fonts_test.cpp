// Fonts and text: the two given cells, the shape rules of the cells, the character-to-cell
// table, the DrawText visibility rule, the blitters' colour arithmetic, and the CP866 helper.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "gfx/cp866.h"
#include "gfx/fonts.h"
#include "gfx/text.h"

namespace {

using Buffer = std::vector<uint8_t>;

int At(int x, int y) { return y * kScreenWidth + x; }

// The cell as X/. rows, for comparing against drawn art.
std::string CellArt(const uint8_t* font, int cell, int w, int h) {
  std::string art;
  for (int j = 0; j < h; ++j) {
    // A font is a run of cells, each w * h bytes in row order, so small cell 2 starts at byte 2 *
    // 36 = 72. The row index cell * h + j counts rows from the start of the table.
    for (int i = 0; i < w; ++i) art += font[(cell * h + j) * w + i] ? 'X' : '.';
    art += '\n';
  }
  return art;
}

TEST(FontsTest, FirstCellsAreTheGivenA) {
  EXPECT_EQ(CellArt(SmallFont.data(), 0, 6, 6), "XXXX..\nX.....\nX..X..\nXXXX..\nX..X..\nX..X..\n");
  EXPECT_EQ(CellArt(BigFont.data(), 0, 11, 12),
            ".....X.....\n....XXX....\n...XX.XX...\n..XX...XX..\n.XX.....XX.\nXX...X...XX\n"
            "XX..XXX..XX\nXXXX...XXXX\nXXX.....XXX\nXX.......XX\nXX.......XX\nXX.......XX\n");
}

TEST(FontsTest, CellsAreDistinctInkedAndSpaced) {
  struct Font {
    const uint8_t* data;
    int w, h, count;
  };
  for (const Font& font : {Font{SmallFont.data(), 6, 6, 56}, Font{BigFont.data(), 11, 12, 52}}) {
    // The set is made anew for each font, so a shape may occur in both fonts but not twice within
    // one.
    std::set<std::string> seen;
    for (int cell = 0; cell < font.count; ++cell) {
      const std::string art = CellArt(font.data, cell, font.w, font.h);
      EXPECT_NE(art.find('X'), std::string::npos) << "empty cell " << cell;
      EXPECT_TRUE(seen.insert(art).second) << "cell " << cell << " repeats an earlier one:\n"
                                           << art;
    }
  }
  const size_t bytes = SmallFont.size() + BigFont.size();
  // 56 cells of 6 * 6 bytes make 2016, and 52 cells of 11 * 12 make 6864.
  EXPECT_EQ(bytes, 2016u + 6864u);
  // Ink must be exactly 1, because the blitters add the cell byte to the colour: a 2 would give
  // the pixel the next colour.
  EXPECT_TRUE(std::all_of(SmallFont.begin(), SmallFont.end(), [](uint8_t v) { return v <= 1; }));
  EXPECT_TRUE(std::all_of(BigFont.begin(), BigFont.end(), [](uint8_t v) { return v <= 1; }));
  // Small cells keep column 5 blank, except Щ, the underscore and the line-drawing cells.
  const std::set<int> wide = {25, 48, 51, 52, 53, 54, 55};
  for (int cell = 0; cell < 56; ++cell) {
    bool column5 = false;
    for (int j = 0; j < 6; ++j) column5 |= SmallFont[cell * 36 + j * 6 + 5] != 0;
    EXPECT_EQ(column5, wide.count(cell) != 0) << "cell " << cell;
  }
}

TEST(TextTest, CharacterCells) {
  struct Case {
    unsigned char c;
    int cell;
  };
  // The capitals 128 to 159 map straight to cells 0 to 31. The digits follow in the order 1 to 9
  // and then 0, so '0' is cell 41, not 31. 160 is the first code past the capitals, and -1 stands
  // for a character without a cell.
  const Case cases[] = {{'1', 32}, {'9', 40}, {'0', 41}, {128, 0},  {159, 31},
                        {'!', 42}, {'?', 43}, {'.', 44}, {',', 45}, {'\\', 46},
                        {'@', 47}, {'_', 48}, {'-', 49}, {'=', 50}, {' ', -1},
                        {'A', -1}, {160, -1}, {'/', -1}, {0, -1},   {255, -1}};
  for (const Case& c : cases) EXPECT_EQ(SmallFontCell(c.c), c.cell) << int(c.c);
}

// The buffer after drawing `cells` at the given X positions with DrawSmallGlyph directly.
Buffer Expected(const Buffer& background, const std::vector<std::pair<int, int>>& cells, int y,
                int colour) {
  Buffer b = background;
  // The positions are taken as given, with no visibility test, so each case has to list just the
  // characters that DrawText should keep.
  for (auto [x, cell] : cells)
    DrawSmallGlyph(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(cell), 6,
                   6, static_cast<int16_t>(colour), b.data());
  return b;
}

TEST(TextTest, DrawTextPlacesWholeCharacters) {
  const Buffer background(kBufferStorage, 9);
  struct Case {
    const char* name;
    std::string text;
    int x;
    std::vector<std::pair<int, int>> drawn;  // X, cell
  };
  // The first character stands at x + 6 and each one advances by 6, drawn or not. "1 2" at 10 puts
  // '1' at 16, the space at 22 and '2' at 28. A character is drawn only when its X is above 0 and
  // at most 312. The last text is split in two literals because "\xA02" would be read as one hex
  // escape.
  const Case cases[] = {
      {"empty", "", 0, {}},
      {"single space", " ", 0, {}},
      {"first at x + 6, spaces advance", "1 2", 10, {{16, 32}, {28, 33}}},
      {"X = 0 is dropped, X = 6 drawn", "90", -6, {{6, 41}}},
      {"X = 312 is drawn", "7", 306, {{312, 38}}},
      {"X = 313 is dropped", "7", 307, {}},
      {"far left and right", "12345", -400, {}},
      {"Cyrillic capitals", "\x80\x9F", 100, {{106, 0}, {112, 31}}},
      {"characters without a cell draw nothing but advance", "1A\xA0" "2", 0, {{6, 32}, {24, 33}}},
  };
  for (const Case& c : cases) {
    Buffer b = background;
    DrawText(c.text, static_cast<int16_t>(c.x), 173, 12, b.data());
    // Whole buffers are compared, so a stray pixel from a dropped character fails the case as
    // well.
    EXPECT_TRUE(b == Expected(background, c.drawn, 173, 12)) << c.name;
  }
}

TEST(TextTest, DrawTextColumns312To317) {
  Buffer b(kBufferStorage, 0);
  DrawText("_", 306, 180, 0, b.data());  // the underscore inks its whole bottom row
  // 312 is the last X that is drawn and its cell ends at column 317, so columns 318 and 319 stay
  // blank. Row 185 is the cell's bottom row, and the ink is colour 0 + 1.
  for (int x = 300; x < 320; ++x) EXPECT_EQ(b[At(x, 185)], x >= 312 && x <= 317 ? 1 : 0) << x;
}

TEST(TextTest, DrawSmallGlyphSetsInkAndKeepsTheRest) {
  Buffer b(kBufferStorage);
  // The background runs from 0 to 250 and so never holds 253, the ink value for colour -4: -4 + 1
  // = -3, which is 253 as a byte. Any 253 found afterwards was drawn.
  for (int i = 0; i < kBufferStorage; ++i) b[i] = static_cast<uint8_t>(i % 251);
  const Buffer before = b;
  DrawSmallGlyph(50, 60, 0, 6, 6, -4, b.data());
  for (int j = 0; j < 6; ++j)
    for (int i = 0; i < 6; ++i) {
      const int p = At(50 + i, 60 + j);
      EXPECT_EQ(b[p], SmallFont[j * 6 + i] ? 253 : before[p]) << i << "," << j;
    }
  // The count over the whole buffer catches ink outside the cell, which the loop above does not
  // look at. Cell 0 has 15 ink pixels.
  EXPECT_EQ(std::count(b.begin(), b.end(), 253) - std::count(before.begin(), before.end(), 253),
            std::count(SmallFont.begin(), SmallFont.begin() + 36, 1));
}

TEST(TextTest, AddBigGlyphAddsInkPlusColour) {
  Buffer b(kBufferStorage, 20);
  AddBigGlyph(100, 80, 0, 11, 12, 128, b.data());
  // The big blitter adds to the background where the small one replaces it: 20 + 1 + 128 = 149.
  // Pixels without ink do not get the colour either.
  for (int j = 0; j < 12; ++j)
    for (int i = 0; i < 11; ++i)
      EXPECT_EQ(b[At(100 + i, 80 + j)], BigFont[j * 11 + i] ? 149 : 20) << i << "," << j;
  Buffer wrap(kBufferStorage, 250);
  AddBigGlyph(100, 80, 0, 11, 12, 10, wrap.data());
  EXPECT_EQ(wrap[At(105, 80)], 5);  // 250 + 11, modulo 256
}

TEST(TextTest, BlitsPastTheBufferWrapInsideItsStorage) {
  // Out of the callers' contract: offsets wrap at 65536 and every ink pixel still lands in the
  // 65536 bytes (the sanitizer build checks that nothing lands outside).
  struct Case {
    int x, y;
  };
  // With y = 32767 the row offset is 10485440, which leaves 65216 modulo 65536, so the glyph's
  // second row starts at offset 0.
  for (const Case& c :
       {Case{318, 199}, Case{-5, -3}, Case{0, 32767}, Case{-32768, -32768}, Case{300, 204}}) {
    Buffer small(kBufferStorage, 0), big(kBufferStorage, 0);
    DrawSmallGlyph(static_cast<int16_t>(c.x), static_cast<int16_t>(c.y), 12, 6, 6, 0, small.data());
    AddBigGlyph(static_cast<int16_t>(c.x), static_cast<int16_t>(c.y), 12, 11, 12, 0, big.data());
    EXPECT_EQ(std::count(small.begin(), small.end(), 1),
              std::count(SmallFont.begin() + 12 * 36, SmallFont.begin() + 13 * 36, 1));
    // The big blitter adds, so two ink pixels falling on the same byte would make a 2 and the
    // count of ones would come out short.
    EXPECT_EQ(std::count(big.begin(), big.end(), 1),
              std::count(BigFont.begin() + 12 * 132, BigFont.begin() + 13 * 132, 1));
  }
}

TEST(TextTest, CellsOutsideTheFontDrawNothing) {
  // The cell size locates the cell too: 6x6 cells of the big table reach up to cell 190.
  struct Case {
    bool big;
    int cell, w, h;
  };
  // Small cell 56 would start at byte 2016, just past the table, and a 100 by 100 cell needs 10000
  // bytes. In the big table, cell 191 of 6 by 6 would start at 6876, past its 6864 bytes. A zero
  // width and a negative height must draw nothing as well.
  const Case cases[] = {{false, 56, 6, 6},  {false, -1, 6, 6},  {false, 0, 100, 100},
                        {false, 1, 0, 6},   {true, 52, 11, 12}, {true, 191, 6, 6},
                        {true, -3, 11, 12}, {true, 0, 11, -12}};
  for (const Case& c : cases) {
    Buffer b(kBufferStorage, 0);
    const auto cell = static_cast<int16_t>(c.cell), w = static_cast<int16_t>(c.w),
               h = static_cast<int16_t>(c.h);
    if (c.big)
      AddBigGlyph(10, 10, cell, w, h, 0, b.data());
    else
      DrawSmallGlyph(10, 10, cell, w, h, 0, b.data());
    // Colour 0 still writes ink as 1, so a buffer of nothing but zeros proves that no ink was
    // drawn.
    EXPECT_EQ(std::count(b.begin(), b.end(), 0), kBufferStorage)
        << c.big << " " << c.cell << " " << c.w << "x" << c.h;
  }
}

TEST(Cp866Test, ConvertsAtCompileTime) {
  static constexpr auto kText = Cp866("АЯ 09!");
  static_assert(kText.view() == std::string_view("\x80\x9F 09!"));
  struct Case {
    std::string_view converted, expected;
  };
  // CP866 splits the lower case in two runs, 0xA0 to 0xAF and 0xE0 to 0xEF. The four letters are
  // the ends of both runs, so a conversion by one fixed distance would fail.
  static constexpr auto kLower = Cp866("апря");
  static constexpr auto kYo = Cp866("Ёё");
  static constexpr auto kEmpty = Cp866("");
  static constexpr auto kMixed = Cp866("ПОЭМА, 1994.");
  // The views point into the converted texts, which are static and so outlive the loop.
  const Case cases[] = {{kLower, "\xA0\xAF\xE0\xEF"},
                        {kYo, "\xF0\xF1"},
                        {kEmpty, ""},
                        {kMixed, "\x8F\x8E\x9D\x8C\x80, 1994."}};
  for (const Case& c : cases) EXPECT_EQ(c.converted, c.expected);
}

}  // namespace

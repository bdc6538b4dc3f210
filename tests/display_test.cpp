#include "picture/compose.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A mode 13h picture: pixel (x, y) holds colour y (so each row shows one entry), DAC entry i
// is (i / 4, 0, 63 - i / 4).
pc::Picture RowsPicture() {
  pc::Picture p;
  p.mode = 0x13;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) p.graphics[y * 320 + x] = uint8_t(y);
  for (int i = 0; i < 256; ++i) p.dac_at_start[i] = {uint8_t(i / 4), 0, uint8_t(63 - i / 4)};
  p.dac_at_end = p.dac_at_start;
  return p;
}

uint32_t Shown(const pc::Rgb6& c) {
  return uint32_t(pc::Expand6(c[0])) << 16 | uint32_t(pc::Expand6(c[1])) << 8 | pc::Expand6(c[2]);
}

TEST(Composition, ModeThirteenStaysIndexedUnlessAColourChangesOnScreen) {
  const pc::Rgb6 red{63, 0, 0};
  struct Case {
    const char* what;
    std::vector<pc::DacWrite> writes;
    bool indexed;
  } cases[] = {
      {"no writes", {}, true},
      {"a write of the colour already there", {{100, 50, pc::Rgb6{12, 0, 51}}}, true},
      {"a write below the last row", {{399, 50, red}}, true},
      {"a write that changes a shown colour", {{100, 50, red}}, false},
      {"a change put back later", {{100, 50, red}, {200, 50, pc::Rgb6{12, 0, 51}}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pc::Picture p = RowsPicture();
    p.dac_writes = c.writes;
    for (const auto& w : c.writes) p.dac_at_end[w.index] = w.colour;
    pc::ComposedPicture shown;
    pc::ComposePicture(p, shown);
    EXPECT_EQ(shown.width, 320);
    EXPECT_EQ(shown.height, 200);
    ASSERT_EQ(shown.indexed, c.indexed);
    if (shown.indexed) {
      EXPECT_TRUE(std::equal(shown.pixels.begin(), shown.pixels.end(), p.graphics.begin()));
      // The palette is the DAC the rows were shown with, not what a late write left behind.
      EXPECT_EQ(shown.palette[50][0], pc::Expand6(12));
      EXPECT_EQ(shown.palette[50][2], pc::Expand6(51));
    }
  }
}

TEST(Composition, AColourChangedOnScreenShowsFromItsLineOnInBothForms) {
  pc::Picture p = RowsPicture();
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) p.graphics[y * 320 + x] = 7;
  const pc::Rgb6 before = p.dac_at_start[7], after{63, 63, 0};
  p.dac_writes = {{101, 7, after}};  // row 50 begins on line 100: row 51 is the first to show it
  pc::ComposedPicture shown;
  pc::ComposePicture(p, shown);
  ASSERT_FALSE(shown.indexed);
  EXPECT_EQ(shown.rgb[50 * 320 + 5], Shown(before));
  EXPECT_EQ(shown.rgb[51 * 320 + 5], Shown(after));

  // The RGB form of an indexed picture is its palette applied to its pixels.
  pc::ComposedPicture still;
  pc::ComposePicture(RowsPicture(), still);
  std::vector<uint32_t> rgb;
  int width, height;
  pc::ComposePicture(RowsPicture(), rgb, width, height);
  ASSERT_EQ(rgb.size(), 64000u);
  for (int y : {0, 77, 199}) EXPECT_EQ(rgb[y * 320 + 9], Shown(RowsPicture().dac_at_start[y]));
  std::vector<uint32_t> expanded;
  still.ToRgb(expanded);
  EXPECT_EQ(expanded, rgb);
}

TEST(Composition, TextModeIsRgbAtNineByColumn) {
  pc::Picture p;
  p.mode = 0x03;
  p.dac_at_start = pc::DefaultTextDac();
  for (int i = 0; i < 4000; i += 2) {
    p.text[i] = ' ';
    p.text[i + 1] = 0x1F;  // white on blue
  }
  pc::ComposedPicture shown;
  pc::ComposePicture(p, shown);
  EXPECT_FALSE(shown.indexed);
  EXPECT_EQ(shown.width, 720);
  EXPECT_EQ(shown.height, 400);
  ASSERT_EQ(shown.rgb.size(), 720u * 400u);
  EXPECT_EQ(shown.rgb[399 * 720 + 719], Shown(pc::DefaultTextDac()[1]));
}

}  // namespace

// The branch scene: the cross plot and its wraps, the growth's length, the texture's noise, the
// palette and the first frames, the curtains and the end against the song position, the
// scroller text. The scene runs on a powered capture machine with the song position scripted.
#include "scenes/branches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/capture_fixture.h"
#include "gfx/filters.h"
#include "gfx/screen.h"
#include "gfx/text.h"
#include "pc/inspect.h"
#include "pc/pc.h"
#include "music/player.h"
#include "runtime/heap.h"
#include "runtime/random.h"
#include "runtime/timer.h"
#include "scenes/scenes.h"

namespace {

constexpr uint8_t kBackground = 77;

struct SongPosition {
  uint16_t order;
  uint8_t row;
};

// Where the script has the song at a refresh of the scene.
using SongScript = std::function<SongPosition(uint64_t refresh)>;

struct SceneRun {
  bool ended = false;       // the scene returned by itself
  uint64_t refreshes = 0;   // refreshes shown while it ran
  std::vector<pc::Picture> kept;  // the pictures of the refreshes asked for
};

// Runs the scene on the fast timer from the DAC `before`, with the song where `script` puts it
// (no song plays, so nothing else moves the position). Keeps the pictures of `keep`.
SceneRun RunScene(const SongScript& script, const std::set<uint64_t>& keep,
                  const pc::Dac& before = {}, std::vector<pc::ScriptedKey> keys = {}) {
  SceneRun run;
  pc::CaptureOptions options;
  options.time_limit = 60;
  options.keys = std::move(keys);
  options.on_poll = [&](double) {
    const SongPosition p = script(run.refreshes);
    MusicOrder = p.order;
    MusicRow = p.row;
  };
  options.on_refresh = [&](const pc::Picture& picture, uint64_t) {
    if (keep.count(run.refreshes)) run.kept.push_back(picture);
    ++run.refreshes;
  };
  testing_support::PoweredMachine machine(options);
  pc::SetVideoMode(pc::kGraphicsMode);
  for (int i = 0; i < 256; ++i)
    SetDacColor(uint8_t(i), before[i][0], before[i][1], before[i][2]);
  HeapRelease(0);
  MusicOrder = 10;
  MusicRow = 0;
  InstallTimer(6);
  try {
    RunBranchScene();
    run.ended = true;
  } catch (const pc::ProgramEnd&) {  // the machine's time limit: the scene never ended
  }
  RestoreTimer();
  HeapRelease(0);
  MusicOrder = 0;
  MusicRow = 0;
  return run;
}

uint8_t Pixel(const pc::Picture& p, int x, int y) { return p.graphics[y * 320 + x]; }

TEST(BranchScene, PlotCrossWrapsRoundTheTexture) {
  struct Case {
    int16_t x, y;
    std::set<int> offsets;
  };
  const Case cases[] = {
      {10, 20, {20 * 256 + 10, 20 * 256 + 11, 20 * 256 + 9, 21 * 256 + 10, 19 * 256 + 10}},
      // Column 255: the right arm lands in column 0 of the next row; row 0: the upper arm
      // in row 255.
      {255, 0, {255, 256, 254, 511, 65535}},
      {0, 0, {0, 1, 65535, 256, 65280}},
      {255, 255, {65535, 0, 65534, 255, 254 * 256 + 255}},
      // Only the low eight bits of each coordinate count.
      {259, -1, {65283, 65284, 65282, 3, 254 * 256 + 3}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> texture(65536, kBackground);
    branches::PlotCross(c.x, c.y, 9, texture.data());
    std::set<int> written;
    for (int i = 0; i < 65536; ++i)
      if (texture[i] != kBackground) {
        written.insert(i);
        EXPECT_EQ(texture[i], 9);
      }
    EXPECT_EQ(written, c.offsets) << "cross at (" << c.x << ", " << c.y << ")";
  }
}

TEST(BranchScene, GrowthTakes175PassesAnd1547Steps) {
  std::vector<uint8_t> texture(65536, 1);
  const branches::BranchGrowth growth = branches::GrowBranches(1.0f, 1.0f, texture.data());
  EXPECT_EQ(growth.passes, 175);
  EXPECT_EQ(growth.steps, 1547);
  // The count of branches goes past the table in the last pass; no record beyond it is made.
  EXPECT_GT(growth.newest, branches::kBranchCount);
  EXPECT_EQ(growth.records, branches::kBranchCount);
  // The plotted values are the step number over 25: 0 for the first steps, 61 for the last.
  std::array<int, 256> count{};
  for (uint8_t t : texture) ++count[t];
  EXPECT_GT(count[0], 0);
  EXPECT_GT(count[61], 0);
  for (int v = 62; v < 256; ++v) EXPECT_EQ(count[v], 0) << v;
}

TEST(BranchScene, NoiseSparesTheFirstAndLastTexel) {
  std::vector<uint8_t> grown(65536, 1);
  branches::GrowBranches(1.0f, 1.0f, grown.data());
  BlurTexture(grown.data());

  std::vector<uint8_t> texture(65536, 0);
  RandSeed = 1234;
  branches::MakeBranchTexture(texture.data());
  EXPECT_EQ(texture[0], grown[0]);
  EXPECT_EQ(texture[65535], grown[65535]);
  // Every texel between takes one draw of 0 or 1, in offset order.
  RandSeed = 1234;
  int raised = 0;
  for (int i = 1; i <= 65534; ++i) {
    const uint8_t noise = uint8_t(Random(2));
    raised += noise;
    ASSERT_EQ(texture[i], uint8_t(grown[i] + noise)) << "texel " << i;
  }
  EXPECT_GT(raised, 30000);
  EXPECT_LT(raised, 35500);
}

TEST(BranchScene, PaletteGoesStraightToTheDacAndTheBandStartsLight) {
  pc::Dac before;
  for (int i = 0; i < 256; ++i) before[i] = {uint8_t(i % 64), 7, uint8_t(63 - i % 64)};
  const SceneRun run = RunScene(
      [](uint64_t refresh) { return SongPosition{uint16_t(refresh < 3 ? 10 : 12), 0}; }, {2},
      before);
  ASSERT_TRUE(run.ended);
  const pc::Dac& dac = pc::CurrentDac();
  struct Entry {
    int index;
    pc::Rgb6 colour;
  };
  const Entry entries[] = {
      {0, before[0]},   {127, before[127]},  // never written
      {1, {4, 4, 0}},   {4, {10, 7, 0}},     // the last writes win over the ramp
      {5, {17, 7, 10}}, {20, {25, 15, 10}}, {63, {25, 31, 10}},
      {64, {25, 31, 10}}, {126, {25, 31, 10}},
      {128, {10, 10, 0}}, {129, {10, 10, 0}}, {131, {10, 11, 2}}, {210, {10, 51, 58}},
      {211, {0, 10, 10}}, {214, {2, 13, 13}}, {255, {36, 54, 54}},
  };
  for (const Entry& e : entries) EXPECT_EQ(dac[e.index], e.colour) << "entry " << e.index;

  // The light field covers the band (the rising cubes are still low at the left).
  ASSERT_EQ(run.kept.size(), 1u);
  const pc::Picture& first = run.kept[0];
  EXPECT_EQ(first.dac_at_end[255], (pc::Rgb6{36, 54, 54}));
  int light = 0;
  for (int y = 31; y <= 169; ++y)
    for (int x = 150; x <= 319; ++x) light += Pixel(first, x, y) == 255;
  EXPECT_EQ(light, 139 * 170);
  for (int x = 150; x <= 319; x += 7) EXPECT_EQ(Pixel(first, x, 30), 0) << "letterbox at " << x;
}

TEST(BranchScene, CurtainsAndTheEndFollowTheSongPosition) {
  struct Case {
    const char* name;
    SongScript script;
    bool curtains;
  };
  // Order 11 from refresh 20, then order 12 at refresh 600.
  const Case cases[] = {
      {"order 11 rows 0..50, then order 13 rows 0..63 over and over",
       [](uint64_t r) {
         if (r < 20) return SongPosition{10, 0};
         if (r < 80) return SongPosition{11, uint8_t(std::min<uint64_t>(r - 20, 50))};
         return SongPosition{uint16_t(r < 600 ? 13 : 12), uint8_t((r - 80) % 64)};
       },
       false},
      {"order 11 row 51",
       [](uint64_t r) {
         if (r < 20) return SongPosition{10, 0};
         return SongPosition{uint16_t(r < 600 ? 11 : 12), 51};
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SceneRun run = RunScene(c.script, {78, 591});
    ASSERT_TRUE(run.ended);
    // Neither order 11 nor 13 ends the scene; order 12 does, on the next frame.
    EXPECT_GE(run.refreshes, 600u);
    EXPECT_LE(run.refreshes, 602u);
    ASSERT_EQ(run.kept.size(), 2u);
    // Lit pixels of the whole picture, and of the band's ten columns at either side.
    auto lit = [](const pc::Picture& p, bool edgesOnly) {
      int n = 0;
      for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
          const bool edge = (x < 10 || x >= 310) && y > 30 && y < 170;
          n += Pixel(p, x, y) != 0 && (edge || !edgesOnly);
        }
      return n;
    };
    const pc::Picture &early = run.kept[0], &late = run.kept[1];
    if (c.curtains) {
      // Some 2.6 units of T in, the curtains have closed over the sides; after some 25 they
      // have met and left nothing but black.
      EXPECT_EQ(lit(early, true), 0);
      EXPECT_EQ(lit(late, false), 0);
    } else {
      // Refresh 78 is at order 11 row 50, refresh 591 at order 13 row 63.
      EXPECT_GT(lit(early, true), 1000);
      EXPECT_GT(lit(late, true), 1000);
    }
  }
}

TEST(BranchScene, EscEndsTheScene) {
  const SceneRun run = RunScene([](uint64_t) { return SongPosition{10, 0}; }, {},
                                {}, {{2.0, pc::kScanEsc, true}});
  ASSERT_TRUE(run.ended);
  EXPECT_GE(run.refreshes, 139u);
  EXPECT_LE(run.refreshes, 143u);
}

TEST(BranchScene, ScrollerIs51DrawableCharacters) {
  const std::string_view line = branches::ScrollerLine;
  EXPECT_EQ(line.size(), 51u);
  for (const char ch : line) {
    const auto c = static_cast<unsigned char>(ch);
    const bool allowed = c == ' ' || c == '-' || c == '=' || (c >= '0' && c <= '9') ||
                         (c >= 0x80 && c <= 0x9F);  // CP866 capitals A..Ya
    EXPECT_TRUE(allowed) << "character " << int(c);
    if (c != ' ') {
      EXPECT_GE(SmallFontCell(c), 0) << "character " << int(c);
    }
  }
}

}  // namespace

// The fern scene on the capture machine, its entry routine called directly with the song
// position scripted per refresh: the opening fade from white, the fern texture, the barrels'
// gather and growth latches, the end cue, the closing wipe and Esc, and the scene's texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "tests/support/capture_fixture.h"
#include "gfx/filters.h"
#include "gfx/screen.h"
#include "pc/inspect.h"
#include "pc/pc.h"
#include "music/player.h"
#include "runtime/extended.h"
#include "runtime/heap.h"
#include "runtime/random.h"
#include "runtime/skip_retrace.h"
#include "runtime/timer.h"
#include "scenes/fern_texts.h"
#include "scenes/scenes.h"

namespace {

constexpr uint32_t kSeed = 20260417;
constexpr int kBuffer = 65536;

// The song position for each refresh of the scene, counted from 0 (the first frame's wait):
// frame f draws with position(f), and its end test already sees position(f + 1).
struct Script {
  std::function<uint16_t(int)> order = [](int) { return uint16_t{5}; };
  int esc_refresh = -1;  // Esc pressed as this refresh ends
  uint8_t skip_retrace = 0;
};

struct FernRun {
  std::vector<uint64_t> hashes;  // per refresh of the scene
  std::vector<pc::Dac> dacs;     // the DAC as each refresh ended
  uint64_t refreshes = 0;        // refreshes until the scene returned
  std::vector<uint8_t> video;    // video memory at the return
  pc::Dac dac{};                 // the DAC at the return
  std::vector<uint8_t> texture;  // the fern texture (the scene's third buffer)
  PaletteTable target{};
};

// Scene 3 leaves the palette behind like this: its white target, and an entry 0 of its own.
constexpr std::array<uint8_t, 3> kCurrent0 = {40, 30, 20};
constexpr std::array<uint8_t, 3> kTarget0 = {12, 30, 50};

FernRun RunFern(const Script& script) {
  FernRun run;
  pc::CaptureBackend* backend = nullptr;
  uint64_t first = 0;
  pc::CaptureOptions options;
  options.on_refresh = [&](const pc::Picture& picture, uint64_t index) {
    if (index < first) return;
    const int j = static_cast<int>(index - first);
    run.hashes.push_back(testing_support::HashPicture(picture));
    run.dacs.push_back(picture.dac_at_end);
    MusicOrder = script.order(j + 1);
    if (j == script.esc_refresh) backend->AddKey({pc::Now(), pc::kScanEsc, true, 0x011B});
  };
  testing_support::PoweredMachine machine(options);
  backend = &machine.backend();
  pc::SetVideoMode(pc::kGraphicsMode);
  InstallTimer(6);
  SkipRetrace = script.skip_retrace;
  RandSeed = kSeed;
  CurrentPalette.fill({63, 63, 63});
  CurrentPalette[0] = kCurrent0;
  TargetPalette.fill({63, 63, 63});
  TargetPalette[0] = kTarget0;
  // The scene's buffers come from the heap's origin in order: frame, glow, fern.
  HeapRelease(0);
  const auto* origin = static_cast<const uint8_t*>(HeapAlloc(8));
  HeapRelease(0);
  MusicOrder = script.order(0);
  MusicRow = 0;
  first = backend->RefreshCount();

  RunFernScene();

  run.refreshes = backend->RefreshCount() - first;
  run.video.assign(pc::VideoMemory(), pc::VideoMemory() + kScreenBytes);
  run.dac = pc::CurrentDac();
  run.texture.assign(origin + 2 * kBuffer, origin + 3 * kBuffer);
  run.target = TargetPalette;
  RestoreTimer();
  HeapRelease(0);
  MusicOrder = 0;
  SkipRetrace = 0;
  return run;
}

// Order `before` until refresh `at`, then `after`; the scene ends with order 10 at `end`.
std::function<uint16_t(int)> Steps(std::vector<std::pair<int, uint16_t>> steps, int end) {
  return [steps, end](int j) {
    uint16_t order = 5;
    for (const auto& [from, value] : steps)
      if (j >= from) order = value;
    return j >= end ? kSceneCues[3].order : order;
  };
}

// The fern as the scene grows it, worked out here on its own: 64000 points of the four maps,
// each point's thousand stored at the 16-bit offset of (u, v), then one blur.
uint16_t TexelOffset(int u, int v) { return static_cast<uint16_t>(v * 256 + u); }

struct ReferenceFern {
  std::vector<uint8_t> texture = std::vector<uint8_t>(kBuffer, 5);
  int past_right = 0, above_top = 0;  // points that wrap
};

ReferenceFern GrowReferenceFern() {
  using Real = Extended;
  ReferenceFern fern;
  RandSeed = kSeed;
  float x = 0, y = 0;
  for (int i = 1; i <= 64000; ++i) {
    const double r = RandomReal();
    Real a, b, c, d, f;
    if (r <= 0.1_x) {
      a = 0, b = 0, c = 0, d = 0.16_x, f = 0;
    } else if (r <= 0.86_x) {
      a = 0.85_x, b = 0.04_x, c = -0.04_x, d = 0.85_x, f = 1.6_x;
    } else if (r <= 0.93_x) {
      a = 0.2_x, b = -0.26_x, c = 0.23_x, d = 0.22_x, f = 1.6_x;
    } else {
      a = -0.15_x, b = 0.28_x, c = 0.26_x, d = 0.24_x, f = 0.44_x;
    }
    const float nx = static_cast<float>(a * x + b * y);
    const float ny = static_cast<float>(c * x + d * y + f);
    x = nx, y = ny;
    const auto u = static_cast<int>(Trunc64(Real{x} * 70 + 160));
    const auto v = static_cast<int>(Trunc64(220 - Real{y} * 50));
    fern.past_right += u > 255;
    fern.above_top += v < 0;
    fern.texture[TexelOffset(u, v)] = static_cast<uint8_t>(i / 1000);
  }
  BlurTexture(fern.texture.data());
  return fern;
}

// Pixel (x, y) of a 320-wide picture.
uint8_t At(const std::vector<uint8_t>& video, int x, int y) { return video[y * kScreenWidth + x]; }

TEST(FernScene, OpensOnWhiteAndFallsOneStepAFrameTowardTheRamps) {
  const FernRun run = RunFern({.esc_refresh = 79});
  ASSERT_EQ(run.refreshes, 80u);
  for (int j : {0, 1, 30, 61, 62, 79}) {
    const int level = std::max(0, 63 - (j + 1));  // frame j has made j + 1 steps down
    const pc::Dac& dac = run.dacs[j];
    for (int i = 1; i <= 254; ++i) {
      const std::array<int, 3> ramp =
          i <= 128 ? std::array<int, 3>{i / 9, i / 4, i / 7}
                   : std::array<int, 3>{(i - 128) / 3 + 15, (i - 128) / 3 + 15, (i - 128) / 3 + 15};
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(dac[i][c], std::max(level, ramp[c])) << "refresh " << j << " entry " << i;
    }
    // Entry 0 falls toward the target the last scene left; target 255 stays its white.
    EXPECT_EQ(dac[0], (pc::Rgb6{uint8_t(std::max(40 - (j + 1), 12)), 30, 20})) << j;
    EXPECT_EQ(dac[255], (pc::Rgb6{63, 63, 63})) << j;
  }
  EXPECT_EQ(run.target[0], kTarget0);
  EXPECT_EQ(run.target[255], (std::array<uint8_t, 3>{63, 63, 63}));
}

TEST(FernScene, TheTextureIsTheUnclippedFernBlurredOnce) {
  EXPECT_EQ(TexelOffset(300, 10), 11 * 256 + 44);  // a column past 255 runs into the next row
  EXPECT_EQ(TexelOffset(5, -10), 246 * 256 + 5);   // a row above the top wraps to the bottom
  const ReferenceFern reference = GrowReferenceFern();
  ASSERT_GT(reference.past_right, 0);
  ASSERT_GT(reference.above_top, 0);

  const FernRun run = RunFern({.esc_refresh = 0});
  EXPECT_EQ(run.texture, reference.texture);
  EXPECT_LE(*std::max_element(run.texture.begin(), run.texture.end()), 63);
}

// The barrels are the only thing the song position moves before order 9 row 31, so a run
// whose position dips back for a while shows the same frames as the plain run exactly when
// the blend it froze had not been restarted or had already latched.
struct LatchCase {
  const char* name;
  std::vector<std::pair<int, uint16_t>> plain, dipped;
  int compare_from;
  bool same;
};

TEST(FernScene, GatherAndGrowthStartOnceOnTheirOrderAndKeepTheirLastValue) {
  constexpr int kGather = 360;  // the column has risen by then (H <= 0 from T = 5.2)
  constexpr int kGrow = 460;    // the ring has closed by then
  constexpr int kEnd = 600;
  const std::vector<std::pair<int, uint16_t>> gather = {{kGather, 8}};
  const std::vector<std::pair<int, uint16_t>> grow = {{kGather, 8}, {kGrow, 9}};
  const LatchCase cases[] = {
      {"order 8 moves the barrels", gather, {}, kGather + 2, false},
      {"a dip to 7 does not restart the gather", gather,
       {{kGather, 8}, {kGather + 20, 7}, {kGather + 30, 8}}, kGather + 32, true},
      {"the ring has closed a unit of T after order 8", gather, {{kGather, 8}, {kGather + 70, 7}},
       kGather + 71, true},
      {"and not long before", gather, {{kGather, 8}, {kGather + 60, 7}}, kGather + 61, false},
      {"order 9 grows the barrels", gather, grow, kGrow + 2, false},
      {"a dip to 8 does not restart the growth", grow,
       {{kGather, 8}, {kGrow, 9}, {kGrow + 20, 8}, {kGrow + 30, 9}}, kGrow + 32, true},
      {"the growth ends 1.2 units of T after order 9", grow,
       {{kGather, 8}, {kGrow, 9}, {kGrow + 85, 8}}, kGrow + 86, true},
      {"and not long before", grow, {{kGather, 8}, {kGrow, 9}, {kGrow + 70, 8}}, kGrow + 71,
       false},
  };
  for (const LatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    const FernRun plain = RunFern({.order = Steps(c.plain, kEnd)});
    const FernRun dipped = RunFern({.order = Steps(c.dipped, kEnd)});
    ASSERT_EQ(plain.hashes.size(), dipped.hashes.size());
    const std::vector<uint64_t> a(plain.hashes.begin() + c.compare_from,
                                  plain.hashes.begin() + kEnd);
    const std::vector<uint64_t> b(dipped.hashes.begin() + c.compare_from,
                                  dipped.hashes.begin() + kEnd);
    EXPECT_EQ(a == b, c.same);
  }
}

TEST(FernScene, OnlyOrderTenEndsTheLoopAndTheWipeFollows) {
  constexpr int kEnd = 300;
  // Order 9 jumps straight to 11 at refresh 200; the loop runs on until order 10 comes.
  const FernRun cue = RunFern({.order = Steps({{100, 9}, {200, 11}}, kEnd)});
  const FernRun esc =
      RunFern({.order = Steps({{100, 9}, {200, 11}}, kEnd), .esc_refresh = kEnd - 1});
  // The last frame's end test sees order 10 (or Esc) as refresh kEnd - 1 ends.
  EXPECT_EQ(esc.refreshes, uint64_t{kEnd});
  EXPECT_EQ(cue.refreshes, uint64_t{kEnd + 107});
  // The wipe waits for every retrace even when the frames do not.
  const FernRun unsynced = RunFern({.order = Steps({{100, 9}}, kEnd), .skip_retrace = 1});
  EXPECT_EQ(unsynced.refreshes, uint64_t{kEnd + 107});

  // Esc in the last frame: no wipe, the last frame stays on the screen in its colours.
  EXPECT_EQ(At(esc.video, 319, 0), 0);
  EXPECT_EQ(At(esc.video, 0, 199), 0);
  EXPECT_FALSE(std::all_of(esc.video.begin() + 100 * 320, esc.video.begin() + 101 * 320,
                           [](uint8_t p) { return p == 2; }));
  EXPECT_EQ(esc.dac, esc.dacs[kEnd - 1]);

  // The wipe: strips darken from white over its first 64 retraces, then stay black.
  // Retrace s (from 0) of the wipe shows the grey set after retrace s - 1.
  for (int s = 1; s <= 106; ++s) {
    const pc::Dac& dac = cue.dacs[kEnd + s];
    const auto grey = static_cast<uint8_t>(std::max(0, 64 - s));
    EXPECT_EQ(dac[0], (pc::Rgb6{grey, grey, grey})) << "retrace " << s;
    EXPECT_EQ(dac[1], (pc::Rgb6{0, 0, 0})) << "retrace " << s;
  }
  EXPECT_EQ(cue.dac[0], (pc::Rgb6{0, 0, 0}));
  // At its end the bars reach columns 1 (upper strip) and 318 (lower strip); the band is 2.
  for (int y = 0; y < kScreenHeight; ++y) {
    SCOPED_TRACE(y);
    if (y <= 30) {
      EXPECT_EQ(At(cue.video, 0, y), 0);
      EXPECT_EQ(At(cue.video, 1, y), 1);
      EXPECT_EQ(At(cue.video, 319, y), 1);
    } else if (y >= 170) {
      EXPECT_EQ(At(cue.video, 0, y), 1);
      EXPECT_EQ(At(cue.video, 318, y), 1);
      EXPECT_EQ(At(cue.video, 319, y), 0);
    } else {
      EXPECT_TRUE(std::all_of(cue.video.begin() + y * 320, cue.video.begin() + y * 320 + 320,
                              [](uint8_t p) { return p == 2; }));
    }
  }
}

// Poem rows 1, 2 and 4 in the big font's Cyrillic capitals; the scroller in the small font's.
bool IsCapital(char c) {
  return static_cast<unsigned char>(c) >= 0x80 && static_cast<unsigned char>(c) <= 0x9F;
}

TEST(FernScene, TextsHaveTheirLengthsAndCharacterSets) {
  const size_t lengths[5] = {22, 21, 0, 23, 0};
  for (int row = 0; row < 5; ++row) {
    const std::string_view line = fern_scene::kPoemRows[row];
    EXPECT_EQ(line.size(), lengths[row]) << "row " << row + 1;
    for (char c : line) EXPECT_TRUE(IsCapital(c) || c == ' ') << "row " << row + 1;
  }
  const std::string_view scroller = fern_scene::kScrollerText;
  EXPECT_EQ(scroller.size(), 61u);
  for (char c : scroller)
    EXPECT_TRUE(IsCapital(c) || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ' ') << c;
}

}  // namespace

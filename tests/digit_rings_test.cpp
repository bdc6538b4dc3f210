// The opening scene on the capture machine: its palette and pulse, the digit texture and its
// rebuilds, the rings with the words seen through them, its two endings and its texts.
#include "scenes/digit_rings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "tests/support/capture_fixture.h"
#include "gfx/fonts.h"
#include "gfx/glyph_meshes.h"
#include "gfx/mesh_text.h"
#include "gfx/rasterizer.h"
#include "gfx/real_coord.h"
#include "gfx/spans.h"
#include "gfx/text.h"
#include "pc/inspect.h"
#include "pc/pc.h"
#include "music/player.h"
#include "runtime/heap.h"
#include "runtime/random.h"
#include "runtime/timer.h"
#include "scenes/scenes.h"

namespace {

constexpr uint32_t kSeed = 20240611;

// What one run of the scene showed, refresh by refresh. Refresh j ends during frame j's retrace
// wait: the DAC then holds frame j's palette, and the texture frame j's digits.
struct SceneRun {
  uint32_t start_tick = 0;
  std::vector<uint32_t> frame_ticks;  // the clock as frame j read it
  std::vector<pc::Dac> dacs;
  std::vector<uint8_t> video_before_end;  // video memory at the last refresh
  std::vector<uint8_t> video_after;       // video memory once the scene has returned
  pc::Dac default_dac{};
  const uint8_t* texture = nullptr;
  const uint8_t* frame = nullptr;  // holds the last frame drawn
};

// Runs the scene on a fresh machine with the fast timer, as the show does. `each` is called at
// every refresh of the scene with its number; the scene is ended by the song's cue after
// `frames` refreshes unless `each` or a key has ended it before.
using EachRefresh = std::function<void(int, const SceneRun&)>;

SceneRun RunScene(int frames, const EachRefresh& each = {},
                  std::vector<pc::ScriptedKey> keys = {}) {
  SceneRun run;
  bool in_scene = false;
  int refresh = 0;
  pc::CaptureOptions options;
  options.keys = std::move(keys);
  options.time_limit = 120;
  options.on_refresh = [&](const pc::Picture& picture, uint64_t) {
    if (!in_scene) return;
    run.dacs.push_back(pc::CurrentDac());
    run.video_before_end.assign(picture.graphics.begin(), picture.graphics.end());
    if (each) each(refresh, run);
    if (++refresh == frames) MusicOrder = kSceneCues[0].order;
    // Nothing moves the clock between this refresh and the next frame's first read of it.
    run.frame_ticks.push_back(FastTicks());
  };
  testing_support::PoweredMachine machine(options);
  pc::SetVideoMode(pc::kGraphicsMode);
  run.default_dac = pc::CurrentDac();
  InstallTimer(6);
  // The scene takes its texture, then its frame buffer, from the bottom of the heap.
  HeapRelease(0);
  run.texture = static_cast<const uint8_t*>(HeapAlloc(65536));
  run.frame = static_cast<const uint8_t*>(HeapAlloc(65536));
  HeapRelease(0);
  MusicOrder = 0;
  RandSeed = kSeed;
  run.start_tick = FastTicks();
  run.frame_ticks.push_back(run.start_tick);
  in_scene = true;
  RunDigitRingsScene();
  in_scene = false;
  run.frame_ticks.pop_back();  // the clock after the last frame
  run.video_after.assign(pc::VideoMemory(), pc::VideoMemory() + kScreenBytes);
  RestoreTimer();
  MusicOrder = 0;
  return run;
}

// Scene time as the scene computes it from the clock.
float SceneTime(const SceneRun& run, size_t frame) {
  const float start = static_cast<float>(run.start_tick);
  return static_cast<float>((MeshReal(run.frame_ticks[frame]) - start) / 550);
}

TEST(DigitRingsScene, PaletteHoldsItsThreeColoursAndTheDoubledPulseOfThePreviousFrame) {
  const SceneRun run = RunScene(260);
  ASSERT_EQ(run.dacs.size(), 260u);
  int brightest = 63;
  for (size_t j = 0; j < run.dacs.size(); ++j) {
    const pc::Dac& dac = run.dacs[j];
    ASSERT_EQ(dac[253], (pc::Rgb6{50, 50, 50})) << j;
    ASSERT_EQ(dac[254], (pc::Rgb6{0, 0, 0})) << j;
    ASSERT_EQ(dac[255], (pc::Rgb6{33, 16, 16})) << j;
    ASSERT_EQ(dac[0], run.default_dac[0]) << j;
    for (int i = 127; i <= 252; ++i) ASSERT_EQ(dac[i], run.default_dac[i]) << j << " entry " << i;
    // The pulse follows the time of the frame before; the first frame takes time 0.
    const float previous = j == 0 ? 0.0f : SceneTime(run, j - 1);
    const int e = static_cast<int>(Trunc64(Cos(2 * MeshReal{previous}) * 32 + 31));
    brightest = std::min(brightest, e);
    for (int i = 1; i <= 63; ++i) {
      const auto red = static_cast<uint8_t>(std::max(0, i - e));
      const auto green = static_cast<uint8_t>(std::max(0, i / 2 - e));
      ASSERT_EQ(dac[i], (pc::Rgb6{red, green, green})) << j << " entry " << i;
      ASSERT_EQ(dac[i + 63], dac[i]) << j << " entry " << i;
    }
  }
  // The first frames are black all over the ramp; within a period it reaches its brightest.
  for (int i = 1; i <= 126; ++i) EXPECT_EQ(run.dacs[0][i], (pc::Rgb6{0, 0, 0})) << i;
  EXPECT_LE(brightest, 1);
}

// The digits as the scene draws them: 81 random ones from the program's generator, a 5x5 block
// per lit font pixel, over a fill that stops short of rows 250..255.
void DrawDigitSet(std::vector<uint8_t>& texture) {
  std::fill(texture.begin(), texture.begin() + kScreenBytes, 10);
  for (int a = 0; a <= 8; ++a) {
    for (int b = 0; b <= 8; ++b) {
      const uint8_t* ink = &SmallFont[(32 + Random(10)) * 36];
      for (int p = 0; p < 36; ++p) {
        if (ink[p] == 0) continue;
        const int left = 28 * a + 5 + 4 * (p % 6), top = 28 * b + 5 + 4 * (p / 6);
        for (int v = top; v <= top + 4; ++v)
          for (int u = left; u <= left + 4; ++u) texture[v * 256 + u] = 62;
      }
    }
  }
}

TEST(DigitRingsScene, DigitsChangeOnlyAfterMoreThanSixtyTicksAndTheirBottomRowsPileUp) {
  struct Seen {
    size_t frame;
    std::vector<uint8_t> texture;
  };
  std::vector<Seen> changes;
  std::vector<uint8_t> last(65536, 10);
  const SceneRun run = RunScene(200, [&](int j, const SceneRun& r) {
    if (std::memcmp(r.texture, last.data(), last.size()) == 0) return;
    last.assign(r.texture, r.texture + 65536);
    changes.push_back({size_t(j), last});
  });

  // Replay the clock test and the generator: a new set at the first frame more than 60 ticks
  // after the last, nothing in between, and rows 250..253 keeping every set's bottom digits.
  RandSeed = kSeed;
  std::vector<uint8_t> expected(65536, 10);
  uint32_t last_set = run.start_tick;
  size_t next = 0;
  int sets = 0;
  bool bottom_rows_grew = false;
  for (size_t j = 0; j < run.frame_ticks.size(); ++j) {
    if (run.frame_ticks[j] <= last_set + 60) continue;
    last_set = run.frame_ticks[j];
    const std::vector<uint8_t> before(expected.begin() + 250 * 256, expected.begin() + 254 * 256);
    DrawDigitSet(expected);
    ++sets;
    if (sets > 1 && !std::equal(before.begin(), before.end(), expected.begin() + 250 * 256))
      bottom_rows_grew = true;
    ASSERT_LT(next, changes.size()) << "no new digits at frame " << j;
    EXPECT_EQ(changes[next].frame, j);
    EXPECT_TRUE(changes[next].texture == expected) << "digit set " << sets << " at frame " << j;
    ++next;
  }
  EXPECT_EQ(next, changes.size()) << "the texture changed between digit sets";
  EXPECT_GE(sets, 5);
  EXPECT_TRUE(bottom_rows_grew);
  // The first set comes only after more than 60 ticks: all frames before it saw plain 10.
  ASSERT_FALSE(changes.empty());
  EXPECT_GT(run.frame_ticks[changes[0].frame], run.start_tick + 60);
}

// The scene's drawing copies, spelled as the scene spells them.
float EyeDistance = 1000.0f;
void FillCircle(int16_t cx, int16_t cy, int16_t r, uint8_t c, VirtualScreen t) {
  FillCircleWith<DrawSpan, ComputedRoot>(cx, cy, r, c, t);
}
void DrawTextMesh(std::string_view w, int16_t x, int16_t y, uint8_t c, VirtualScreen s) {
  DrawTextMeshWith<EyeDistance, FillTriangleBand254>(w, x, y, c, 0.5f, 30, s);
}

TEST(DigitRingsScene, WordsShowOnlyThroughTheRingInsidesOfTheBand) {
  // Orbiting (50, 50), travelling, and orbiting the end point.
  for (int frames : {60, 290, 500}) {
    const SceneRun run = RunScene(frames);
    const size_t last = run.frame_ticks.size() - 1;
    int16_t cx = 50, cy = 50;
    for (size_t j = 0; j <= last; ++j) {
      const float t = SceneTime(run, j);
      if (t > 3 && t < 5.5) {
        cx = TruncToCoord((MeshReal{t} - 3) * 80 + 50);
        cy = TruncToCoord((MeshReal{t} - 3) * 40 + 50);
      }
    }
    const float T = SceneTime(run, last);
    // The frame without the words: rims, then insides, then the caption.
    std::vector<uint8_t> without(65536, 0);
    auto centre = [&](int k, int16_t& x, int16_t& y) {
      x = static_cast<int16_t>(cx + TruncToCoord(Cos(k + MeshReal{T}) * (k + 20)));
      y = static_cast<int16_t>(cy + TruncToCoord(Sin(2 * MeshReal{T} + 2 * k) * (k + 20)));
    };
    for (int pass = 0; pass < 2; ++pass) {
      for (int k = 0; k < 9; ++k) {
        int16_t x, y;
        centre(k, x, y);
        FillCircle(x, y, static_cast<int16_t>(4 * k - 2 * pass), pass ? 254 : 255, without.data());
      }
    }
    std::vector<uint8_t> with = without;
    DrawTextMesh(DigitRingsWordOne,
                 static_cast<int16_t>(TruncToCoord(Cos(MeshReal{T}) * 50) + 20), 50, 253,
                 with.data());
    DrawTextMesh(DigitRingsWordTwo,
                 static_cast<int16_t>(TruncToCoord(Sin(MeshReal{T}) * 50) + 200), 150, 253,
                 with.data());
    DrawText(DigitRingsLabel, 275, 180, 252, without.data());
    DrawText(DigitRingsLabel, 275, 180, 252, with.data());

    int letter_pixels = 0;
    for (int p = 0; p < kScreenBytes; ++p) {
      if (with[p] == without[p]) continue;
      ++letter_pixels;
      ASSERT_EQ(without[p], 254) << frames << ": pixel " << p % 320 << "," << p / 320;
      ASSERT_GE(p / 320, 31);
      ASSERT_LE(p / 320, 169);
    }
    EXPECT_GT(letter_pixels, 100) << frames;
    // The scene's frame: the digit layers stay below 253, so its pixels of 253..255 are the
    // rings, the words and the caption, exactly.
    for (int p = 0; p < kScreenBytes; ++p) {
      const uint8_t shown = run.frame[p] >= 253 ? run.frame[p] : 0;
      ASSERT_EQ(shown, with[p]) << frames << ": pixel " << p % 320 << "," << p / 320;
    }
  }
}

TEST(DigitRingsScene, EndsAtOrderOneOrEscAndClearsTheScreen) {
  struct Case {
    const char* name;
    EachRefresh each;
    std::vector<pc::ScriptedKey> keys;
    size_t frames;  // the scene's frames, its last one included
  };
  const Case cases[] = {
      {"order 2, then 1",
       [](int j, const SceneRun&) {
         if (j == 5) MusicOrder = 2;
         if (j == 30) MusicOrder = 1;
       },
       {},
       31},
      // Esc reaches port 60h during refresh 6 (at 0.09 s) and ends the frame being presented.
      {"Esc", {}, {{0.09, pc::kScanEsc, true}}, 7},
  };
  for (const Case& c : cases) {
    const SceneRun run = RunScene(1000, c.each, c.keys);
    EXPECT_EQ(run.dacs.size(), c.frames) << c.name;
    EXPECT_TRUE(std::any_of(run.video_before_end.begin(), run.video_before_end.end(),
                            [](uint8_t v) { return v != 0; }))
        << c.name;
    EXPECT_TRUE(std::all_of(run.video_after.begin(), run.video_after.end(), [](uint8_t v) {
      return v == 0;
    })) << c.name;
  }
}

TEST(DigitRingsScene, TextsHaveTheirLengthsAndCharacters) {
  struct Case {
    std::string_view text;
    size_t length;
  };
  for (const Case& c : {Case{DigitRingsWordOne, 4}, Case{DigitRingsWordTwo, 3}}) {
    EXPECT_EQ(c.text.size(), c.length) << c.text;
    for (char ch : c.text) {
      EXPECT_TRUE(ch >= 'a' && ch <= 'z' && FindGlyph(ch) != nullptr) << c.text << ": " << ch;
    }
  }
  ASSERT_EQ(DigitRingsLabel.size(), 5u);
  EXPECT_TRUE(DigitRingsLabel[0] >= '0' && DigitRingsLabel[0] <= '9');
  for (size_t i = 1; i < 5; ++i) {
    const auto c = static_cast<unsigned char>(DigitRingsLabel[i]);
    EXPECT_TRUE(c >= 0x80 && c <= 0x9F) << i;
  }
}

}  // namespace

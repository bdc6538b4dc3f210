// The title scene on the capture machine, its entry routine called directly: the palette it
// sets, the black strips of its buffers, the landing latch of the letters, the end cue, the
// Esc shortcut and the closing blur. The test drives the clock and the song position itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "tests/support/capture_fixture.h"
#include "gfx/filters.h"
#include "gfx/screen.h"
#include "pc/inspect.h"
#include "pc/pc.h"
#include "music/player.h"
#include "runtime/heap.h"
#include "runtime/skip_retrace.h"
#include "runtime/timer.h"
#include "scenes/scenes.h"

namespace {

using Frame = std::array<uint8_t, kScreenBytes>;

// The fast timer's ticks in one refresh: 1193180 / 2255 Hz over 70.086 Hz.
uint32_t ShowTicks(uint64_t refresh) { return static_cast<uint32_t>(refresh * 755 / 100); }

double RefreshTime(uint64_t refresh) { return (refresh + 0.5) / pc::kRefreshRate; }

struct Script {
  // FastTicks since the scene started, wanted from each refresh on.
  std::function<uint32_t(uint64_t refresh)> ticks = ShowTicks;
  // The song position at each refresh.
  std::function<void(uint64_t refresh)> song = [](uint64_t) {};
  int64_t esc_at = -1;  // refresh from which Esc is held
  uint8_t skip_retrace = 0;
  std::function<void(uint64_t refresh, VirtualScreen a, VirtualScreen b)> on_refresh;
  bool keep_frames = false;
};

struct Outcome {
  uint64_t refreshes = 0;
  std::vector<Frame> frames;  // every refresh's picture, when kept
  Frame video{};              // video memory after the scene returned
  VirtualScreen a = nullptr, b = nullptr;
};

// Runs RunZoomTitleScene as the show would: mode 13h, the heap released, a DAC set beforehand
// by `before`. FastTicks advances only by the script: the BIOS handler is taken off INT 8 and
// called from the refresh poll as often as the script asks.
Outcome RunTitle(const Script& script, const std::function<void()>& before = {}) {
  Outcome out;
  pc::CaptureBackend* backend = nullptr;
  pc::InterruptHandler bios_timer = nullptr;
  uint32_t added = 0;  // BIOS ticks the script has let through
  pc::CaptureOptions options;
  if (script.esc_at >= 0) options.keys = {{RefreshTime(script.esc_at), pc::kScanEsc, true}};
  options.on_poll = [&](double) {
    if (bios_timer == nullptr) return;
    const uint64_t refresh = backend->RefreshCount();
    for (const uint32_t wanted = script.ticks(refresh); added < wanted; ++added) bios_timer();
    script.song(refresh);
  };
  options.on_refresh = [&](const pc::Picture& picture, uint64_t index) {
    if (script.keep_frames) out.frames.push_back(picture.graphics);
    if (script.on_refresh) script.on_refresh(index, out.a, out.b);
  };
  testing_support::PoweredMachine machine(options);
  backend = &machine.backend();
  pc::SetVideoMode(pc::kGraphicsMode);
  if (before) before();
  // The scene's two screens are the first two blocks of the released heap.
  HeapRelease(0);
  out.a = static_cast<uint8_t*>(HeapAlloc(kBufferStorage));
  out.b = static_cast<uint8_t*>(HeapAlloc(kBufferStorage));
  HeapRelease(0);
  MusicOrder = 0;
  MusicRow = 0;
  SkipRetrace = script.skip_retrace;
  bios_timer = pc::GetVector(0x08);
  pc::SetVector(0x08, [] { pc::OutPort(0x20, 0x20); });
  const uint64_t before_scene = backend->RefreshCount();
  RunZoomTitleScene();
  out.refreshes = backend->RefreshCount() - before_scene;
  std::copy_n(pc::VideoMemory(), kScreenBytes, out.video.begin());
  bios_timer = nullptr;
  SkipRetrace = 0;
  MusicOrder = 0;
  MusicRow = 0;
  HeapRelease(0);
  return out;
}

// The scene's end cue from refresh `from` on.
std::function<void(uint64_t)> CueFrom(uint64_t from) {
  return [from](uint64_t refresh) {
    if (refresh >= from) {
      MusicOrder = kSceneCues[1].order;
      MusicRow = static_cast<uint8_t>(kSceneCues[1].row);
    }
  };
}

bool AllZero(const uint8_t* data, int count) {
  return std::all_of(data, data + count, [](uint8_t v) { return v == 0; });
}

TEST(ZoomTitleScene, SetsTheGreenRampOnEntries1To128AndLeavesTheRest) {
  auto colour = [](int i) {
    return pc::Rgb6{uint8_t((i * 7 + 3) & 63), uint8_t((i * 11 + 5) & 63), uint8_t((i * 13) & 63)};
  };
  Script script;
  script.esc_at = 3;
  RunTitle(script, [&] {
    for (int i = 0; i < 256; ++i) {
      const pc::Rgb6 c = colour(i);
      SetDacColor(uint8_t(i), c[0], c[1], c[2]);
    }
  });
  const pc::Dac& dac = pc::CurrentDac();
  for (int i = 0; i < 256; ++i) {
    // The DAC keeps six bits: 64..127 wrap to (32..63, 0..63, 32..63), 128 is black.
    const pc::Rgb6 want = i >= 1 && i <= 128 ? pc::Rgb6{uint8_t((i / 2) & 63), uint8_t(i & 63),
                                                        uint8_t((i / 2) & 63)}
                                             : colour(i);
    EXPECT_EQ(dac[i], want) << "entry " << i;
  }
}

TEST(ZoomTitleScene, TheStripsAboveAndBelowTheBandStayBlackInBothBuffers) {
  // Through the whole frame loop: the cube and every letter have landed by refresh 420.
  constexpr uint64_t kCue = 480;
  Script script;
  script.song = CueFrom(kCue);
  uint64_t checked = 0, dirty = 0;
  script.on_refresh = [&](uint64_t index, VirtualScreen a, VirtualScreen b) {
    if (index >= kCue) return;  // the closing blurs the whole screen
    ++checked;
    for (VirtualScreen s : {a, b})
      if (!AllZero(s, 30 * kScreenWidth) || !AllZero(s + 170 * kScreenWidth, 30 * kScreenWidth))
        ++dirty;
  };
  Outcome run = RunTitle(script);
  EXPECT_GE(checked, kCue - 2);
  EXPECT_EQ(dirty, 0u);
  EXPECT_GT(run.refreshes, kCue);
}

TEST(ZoomTitleScene, ALetterKeepsTheFirstRowItComputesAtOrPastLanding) {
  // The 'g' lands when Trunc(100 T) - 150 reaches 100, that is at 1750 ticks (T = ticks / 700).
  // Every run below reaches 1743 ticks (row 99) in show time, takes a run's own way past the
  // landing and then holds the clock at 1820 ticks (row 110 if recomputed) long enough for the
  // trails of everything earlier to fade: the last frames then depend only on where the
  // letters and the cube are.
  struct Path {
    const char* name;
    uint32_t first, second;  // ticks from refresh 240 and from 250
  };
  // (1771 ticks would give 102: 1771 / 700 as a single is just below 2.53.)
  const Path paths[] = {{"first row 103", 1772, 1820},
                        {"first row 103, then 105's time", 1775, 1790},
                        {"first row 100", 1750, 1820},
                        {"first row 110", 1820, 1820}};
  std::vector<Frame> last;
  for (const Path& path : paths) {
    Script script;
    script.ticks = [path](uint64_t refresh) {
      if (refresh < 240) return std::min<uint32_t>(ShowTicks(refresh), 1743);
      if (refresh < 250) return path.first;
      if (refresh < 260) return path.second;
      return uint32_t{1820};
    };
    script.esc_at = 400;
    last.push_back(RunTitle(script).video);
  }
  EXPECT_TRUE(last[0] == last[1]) << "the same first row, reached another way";
  EXPECT_FALSE(last[0] == last[2]) << "103 moved back to 100";
  EXPECT_FALSE(last[0] == last[3]) << "103 was recomputed";
}

TEST(ZoomTitleScene, EndsOnlyWhenOrderAndRowMeetTheCueAtOneTest) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint16_t, uint8_t>> positions;  // from refresh 20, one a refresh
    bool ends_on_cue;
  };
  const Case cases[] = {
      {"row 50 for one refresh", {{1, 49}, {1, 50}, {1, 51}}, true},
      {"row 50 passed between two frames", {{1, 49}, {1, 51}}, false},
      {"row 50 of order 0", {{0, 50}}, false},
      {"row 50 of order 2", {{2, 50}}, false},
      {"order 1 at row 0", {{1, 0}}, false},
  };
  for (const Case& c : cases) {
    Script script;
    script.song = [&c](uint64_t refresh) {
      if (refresh < 20) return;
      const auto& p = c.positions[std::min<size_t>(refresh - 20, c.positions.size() - 1)];
      MusicOrder = p.first;
      MusicRow = p.second;
    };
    script.esc_at = 40;  // ends the scene where the cue did not
    Outcome run = RunTitle(script);
    if (c.ends_on_cue) {
      // The end test after refresh 20 sees the row the poll of refresh 21 set: 21 refreshes
      // of the loop, 100 of the closing.
      EXPECT_EQ(run.refreshes, 21u + 100u) << c.name;
      EXPECT_TRUE(AllZero(run.video.data(), kScreenBytes)) << c.name;
    } else {
      EXPECT_EQ(run.refreshes, 41u) << c.name;
    }
  }
}

TEST(ZoomTitleScene, EscInTheLoopSkipsTheClosingAndKeepsTheLastFrame) {
  Script script;
  script.esc_at = 300;
  script.keep_frames = true;
  Outcome run = RunTitle(script);
  ASSERT_EQ(run.refreshes, 301u);
  // One frame a refresh: frame 0 is drawn into the second screen taken from the heap and the
  // roles swap after every frame, so the last one, frame 300, was drawn into that screen too.
  // Its copy is what video memory keeps; the refresh before the copy still showed frame 299,
  // which is left in the other screen.
  const Frame& video = run.video;
  EXPECT_TRUE(std::equal(video.begin(), video.end(), run.b))
      << "video memory keeps the last frame drawn";
  EXPECT_TRUE(std::equal(run.frames.back().begin(), run.frames.back().end(), run.a))
      << "the last refresh showed the frame before it";
  EXPECT_FALSE(std::equal(video.begin(), video.end(), run.a)) << "the last two frames differ";
  EXPECT_FALSE(AllZero(video.data() + 30 * kScreenWidth, 140 * kScreenWidth));
}

TEST(ZoomTitleScene, TheClosingBlursTheFrameBeforeTheLastFiftyTimesThenClears) {
  // Two retraces a step whether or not the retrace switch is on.
  for (uint8_t skip : {uint8_t{0}, uint8_t{1}}) {
    Script script;
    script.song = CueFrom(200);
    script.skip_retrace = skip;
    script.keep_frames = true;
    Outcome run = RunTitle(script);
    // 200 refreshes of the loop, 100 of the closing.
    ASSERT_EQ(run.refreshes, 300u) << int(skip);
    ASSERT_EQ(run.frames.size(), run.refreshes) << int(skip);
    const size_t closing = run.frames.size() - 100;
    // The last refresh of the loop shows the frame before the last; the closing's first two
    // show the last frame, then each step's blur of the frame before the last for two.
    std::vector<uint8_t> blurred(kBufferStorage, 0);
    std::copy(run.frames[closing - 1].begin(), run.frames[closing - 1].end(), blurred.begin());
    EXPECT_TRUE(run.frames[closing] == run.frames[closing + 1]) << int(skip);
    for (int step = 1; step < 50; ++step) {
      BlurScreen(blurred.data());
      for (size_t i : {closing + 2 * step, closing + 2 * step + 1})
        ASSERT_TRUE(std::equal(run.frames[i].begin(), run.frames[i].end(), blurred.begin()))
            << "skip " << int(skip) << " step " << step;
    }
    EXPECT_FALSE(AllZero(blurred.data(), kScreenBytes));
    EXPECT_TRUE(AllZero(run.video.data(), kScreenBytes)) << int(skip);
  }
}

}  // namespace

// Tests of the built-in song: its structure read from the bytes of ModuleImage, and its
// playback in libopenmpt: 0.12 s a row but for its two deliberate changes of pace, every scene
// cue in turn, every timed phase of the show finished before the cue that cuts it, loud enough
// and unclipped.
#include "shell/module_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <libopenmpt/libopenmpt.hpp>
#include <string>
#include <vector>

namespace {

constexpr int kPlayableOrders = 18;
constexpr double kRowSeconds = 0.12;  // speed 6 at tempo 125: 6 ticks of 2.5/125 s

// How long a row lasts: the song's own pace, a fermata of 72 ticks on order 1 row 48 under the
// whole title, and a ritardando through the interlude's last bar (each row 6 ms longer than
// the one before) under the curtains.
double RowSeconds(int order, int row) {
  if (order == 1 && row == 48) return 72 * kRowSeconds / 6;
  if (order == 11 && row >= 48) return kRowSeconds + 0.006 * (row - 48);
  return kRowSeconds;
}

// When a row starts to sound, from the start of the song, at that pace.
double SongSeconds(int order, int row) {
  double t = 0;
  for (int i = 0; i < order * 64 + row; ++i) t += RowSeconds(i / 64, i % 64);
  return t;
}

const std::vector<uint8_t>& Bytes() {
  static const std::vector<uint8_t> bytes(ModuleImage, ModuleImage + kModuleImageSize);
  return bytes;
}

uint16_t Word(std::size_t at) { return static_cast<uint16_t>(Bytes()[at] | Bytes()[at + 1] << 8); }

TEST(Song, HeaderFields) {
  const std::vector<uint8_t>& b = Bytes();
  ASSERT_GT(b.size(), 0x60u);
  EXPECT_LT(b.size(), 100u * 1024u) << "an intro's song stays small";
  EXPECT_EQ(b[0x1C], 0x1A);
  EXPECT_EQ(b[0x1D], 16) << "type: Scream Tracker 3 module";
  EXPECT_EQ(std::string(b.begin() + 0x2C, b.begin() + 0x30), "SCRM");
  EXPECT_EQ(b[0x30], 64) << "global volume";
  EXPECT_EQ(b[0x31], 6) << "initial speed";
  EXPECT_EQ(b[0x32], 125) << "initial tempo";
  EXPECT_NE(b[0x33] & 0x80, 0) << "stereo master volume";
}

TEST(Song, ChannelSettings) {
  const std::vector<uint8_t>& b = Bytes();
  for (int c = 0; c < 32; ++c) {
    const uint8_t expected = c >= 16 ? 255 : (c % 2 == 0 ? c / 2 : 8 + c / 2);
    EXPECT_EQ(b[0x40 + c], expected) << "channel " << c;
  }
}

TEST(Song, OrderListInstrumentsAndPatterns) {
  const std::vector<uint8_t>& b = Bytes();
  const int orders = Word(0x20), instruments = Word(0x22), patterns = Word(0x24);
  EXPECT_EQ(orders, 20);
  EXPECT_GE(instruments, 1);
  EXPECT_LE(instruments, 21);
  EXPECT_GE(patterns, 1);
  EXPECT_LE(patterns, 28);
  for (int o = 0; o < kPlayableOrders; ++o) {
    EXPECT_LT(b[0x60 + o], patterns) << "order " << o << " names a pattern";
  }
  EXPECT_EQ(b[0x60 + 18], 255);
  EXPECT_EQ(b[0x60 + 19], 255);
}

// Every pattern has 64 rows, none jumps or breaks (B, C), and speed (A) and tempo (T) change
// only where the show needs a phase to finish: the fermata at order 1 row 48 and its end, the
// ritardando over the last bar of order 11, and the tempo back on the finale's first row.
// Each order plays the pattern of its own number, so pattern and order rows are the same.
TEST(Song, PatternsChangeThePaceOnlyWhereTheShowNeedsIt) {
  auto pace_may_change = [](int pattern, int row) {
    return (pattern == 1 && (row == 48 || row == 49)) || (pattern == 11 && row >= 49) ||
           (pattern == 12 && row == 0);
  };
  const std::vector<uint8_t>& b = Bytes();
  const int orders = Word(0x20), instruments = Word(0x22), patterns = Word(0x24);
  for (int o = 0; o < kPlayableOrders; ++o) EXPECT_EQ(b[0x60 + o], o) << "order " << o;
  int pace_changes = 0;
  for (int p = 0; p < patterns; ++p) {
    std::size_t at = std::size_t{Word(0x60 + orders + 2 * instruments + 2 * p)} * 16;
    const std::size_t end = at + Word(at);
    at += 2;
    int rows = 0;
    while (at < end && rows < 64) {
      const uint8_t what = b[at++];
      if (what == 0) {
        ++rows;
        continue;
      }
      EXPECT_LT(what & 31, 16) << "pattern " << p << " uses a disabled channel";
      if (what & 0x20) at += 2;
      if (what & 0x40) at += 1;
      if (what & 0x80) {
        const char command = static_cast<char>('A' - 1 + b[at]);
        EXPECT_TRUE(command != 'B' && command != 'C')
            << "pattern " << p << " row " << rows << " has effect " << command;
        if (command == 'A' || command == 'T') {
          ++pace_changes;
          EXPECT_TRUE(pace_may_change(p, rows))
              << "pattern " << p << " row " << rows << " changes the pace (" << command << ")";
        }
        at += 2;
      }
    }
    EXPECT_EQ(rows, 64) << "pattern " << p;
  }
  EXPECT_EQ(pace_changes, 2 + 15 + 1);
}

TEST(Song, InstrumentsArePcmSamplesWithNames) {
  openmpt::module mod(Bytes());
  EXPECT_EQ(mod.get_num_channels(), 16);
  EXPECT_EQ(mod.get_num_orders(), kPlayableOrders);
  const std::vector<std::string> names = mod.get_sample_names();
  ASSERT_EQ(static_cast<int>(names.size()), Word(0x22));
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_FALSE(names[i].empty()) << "sample " << i + 1;
  }
}

// Looped samples continue smoothly across the loop: the step from the loop's last sample
// back to its first is no larger than the largest step inside the loop.
TEST(Song, LoopsHaveNoSeam) {
  const std::vector<uint8_t>& b = Bytes();
  const int orders = Word(0x20), instruments = Word(0x22);
  int looped = 0;
  for (int i = 0; i < instruments; ++i) {
    const std::size_t at = std::size_t{Word(0x60 + orders + 2 * i)} * 16;
    if (b[at] != 1 || (b[at + 0x1F] & 1) == 0) continue;
    ++looped;
    auto dword = [&](std::size_t x) { return Word(x) | static_cast<uint32_t>(Word(x + 2)) << 16; };
    const uint32_t start = dword(at + 0x14), end = dword(at + 0x18);
    const std::size_t data = (std::size_t{b[at + 0x0D]} << 16 | Word(at + 0x0E)) * 16;
    ASSERT_LT(start + 1, end);
    ASSERT_LE(data + end, b.size());
    int largest = 0;
    for (uint32_t s = start; s + 1 < end; ++s) {
      largest = std::max(largest, std::abs(b[data + s + 1] - b[data + s]));
    }
    EXPECT_LE(std::abs(b[data + start] - b[data + end - 1]), largest) << "sample " << i + 1;
  }
  EXPECT_GT(looped, 0);
}

// What the player's position variables read while a row sounds: the next row to be
// processed, and at the last row of a pattern already the next order at row 0.
struct Position {
  int order, row;
  bool operator==(const Position&) const = default;
};

Position MusicPosition(int order, int row) {
  return row == 63 ? Position{order + 1, 0} : Position{order, row + 1};
}

struct Playback {
  std::vector<double> row_start;   // seconds at which each row of the song starts sounding
  std::vector<Position> rows;      // (order, row) of each, in the order played
  std::vector<float> row_peak;     // the loudest sample of each row
  float peak = 0;
};

// Renders the whole song once, in chunks of a millisecond, as floats.
const Playback& Play() {
  static const Playback playback = [] {
    constexpr int kRate = 44100;
    constexpr int kChunk = 44;  // a tick is 882 samples at tempo 125, 1300 at the slowest
    Playback pb;
    openmpt::module mod(Bytes());
    mod.set_repeat_count(0);
    std::vector<float> left(kChunk), right(kChunk);
    long long rendered = 0;
    Position last{-1, -1};
    // Past the song's end libopenmpt renders a few more milliseconds while the voices ramp
    // down, with its position already back at the start; that tail is not part of the song,
    // and nor is the position read after the chunk that reaches the end.
    const long long end = std::llround(mod.get_duration_seconds() * kRate);
    while (rendered < end) {
      const std::size_t want = std::size_t(std::min<long long>(kChunk, end - rendered));
      const std::size_t n = mod.read(kRate, want, left.data(), right.data());
      if (n == 0) break;
      // A row that began in this chunk began within a millisecond of its start.
      const Position now{mod.get_current_order(), mod.get_current_row()};
      if (!(now == last) && rendered + static_cast<long long>(n) < end) {
        pb.rows.push_back(now);
        pb.row_start.push_back(static_cast<double>(rendered) / kRate);
        pb.row_peak.push_back(0);
        last = now;
      }
      for (std::size_t i = 0; i < n; ++i) {
        const float v = std::max(std::abs(left[i]), std::abs(right[i]));
        pb.row_peak.back() = std::max(pb.row_peak.back(), v);
        pb.peak = std::max(pb.peak, v);
      }
      rendered += static_cast<long long>(n);
    }
    return pb;
  }();
  return playback;
}

TEST(Song, PlaysEveryRowOfTheEighteenOrdersInTurn) {
  const Playback& pb = Play();
  ASSERT_GE(pb.rows.size(), 18u * 64u);
  for (std::size_t i = 18u * 64u; i < pb.rows.size(); ++i) {
    ADD_FAILURE() << "played past the end: order " << pb.rows[i].order << " row " << pb.rows[i].row
                  << " at " << pb.row_start[i] << " s";
  }
  for (std::size_t i = 0; i < pb.rows.size(); ++i) {
    const Position expected{static_cast<int>(i / 64), static_cast<int>(i % 64)};
    ASSERT_EQ(pb.rows[i], expected) << "row " << i;
    EXPECT_NEAR(pb.row_start[i], SongSeconds(expected.order, expected.row), 0.011) << "row " << i;
  }
}

TEST(Song, ReachesEverySceneCueInOrder) {
  struct Cue {
    const char* scene_end;
    int order;
    int row;  // -1: any row
  };
  const Cue cues[] = {
      {"digit rings", 1, -1}, {"zoom title", 1, 50}, {"blob cloud", 5, 52},
      {"fern", 10, -1},       {"branches", 12, -1},  {"greetings", 17, 63},
  };
  const Playback& pb = Play();
  std::size_t from = 0;
  for (const Cue& cue : cues) {
    std::size_t i = from;
    while (i < pb.rows.size()) {
      const Position seen = MusicPosition(pb.rows[i].order, pb.rows[i].row);
      if (seen.order == cue.order && (cue.row < 0 || seen.row == cue.row)) break;
      ++i;
    }
    ASSERT_LT(i, pb.rows.size()) << cue.scene_end << " never ends";
    // The cue shows as the row before it starts to sound.
    const int cue_row = cue.row < 0 ? 0 : cue.row;
    const int before_cue = 64 * cue.order + cue_row - 1;
    const double expected = SongSeconds(before_cue / 64, before_cue % 64);
    EXPECT_NEAR(pb.row_start[i], expected, 0.011) << cue.scene_end;
    from = i;
  }
}

// Every phase of a scene that runs for a length of scene time inside a window of the song
// (from a position, or from the scene's start, to the cue that ends it or the next phase)
// finishes within that window, with the room it needs to be seen. Windows run between the
// starts of the rows sounding when a scene sees a position: MusicRow is one ahead of the
// row sounding, and MusicOrder moves on as row 63 starts. A scene that starts after the
// previous scene's closing starts that long after the cue.
TEST(Song, EveryTimedPhaseOfTheShowFinishesBeforeItsCue) {
  constexpr double kTicksPerSecond = 1193180.0 / 2255;
  constexpr double kRefresh = 1 / 70.086;
  auto units = [&](double t, double ticks_per_unit) {
    return t * ticks_per_unit / kTicksPerSecond;
  };
  constexpr double kFade = 63 * kRefresh;  // a palette fade, one step a refresh
  const double title_closing = 100 * kRefresh, cloud_closing = units(1.99, 400);
  const double fern_closing = 107 * kRefresh;
  struct Phase {
    const char* what;
    Position from;
    double after;  // seconds after `from` starts
    Position to;
    double needed;
  };
  const Phase phases[] = {
      {"scene 1: the rings travel to the lower right", {0, 0}, 0, {0, 63}, units(5.5, 550)},
      {"scene 2: the whole title stands for a second", {0, 63}, 0, {1, 49}, units(4.5, 700) + 1.0},
      {"scene 3: the scroller comes in whole", {1, 49}, title_closing, {5, 51}, units(4.81, 1500)},
      {"scene 3: the white target is set before the fade",
       {1, 49},
       title_closing,
       {5, 30},
       units(3, 1500) + kRefresh},
      {"scene 3: the fade to white", {5, 30}, 0, {5, 51}, kFade},
      {"scene 4: the barrel column rises before it gathers",
       {5, 51},
       cloud_closing,
       {7, 63},
       units(5.2, 500)},
      {"scene 4: the scroller comes in whole", {5, 51}, cloud_closing, {9, 63}, units(18.65, 500)},
      {"scene 4: the white target is set before the fade",
       {5, 51},
       cloud_closing,
       {9, 30},
       units(20, 500) + kRefresh},
      {"scene 4: the barrels gather into a ring", {7, 63}, 0, {8, 63}, units(1, 500)},
      {"scene 4: the barrels grow", {8, 63}, 0, {9, 63}, units(1.2, 500)},
      {"scene 4: the fade to white", {9, 30}, 0, {9, 63}, kFade},
      {"scene 5: the cubes rise before the curtains",
       {9, 63},
       fern_closing,
       {11, 50},
       units(20, 170)},
      {"scene 5: the scroller comes in whole before the curtains",
       {9, 63},
       fern_closing,
       {11, 50},
       units(31.3, 170)},
      {"scene 5: the curtains meet, and stay closed a moment",
       {11, 50},
       0,
       {11, 63},
       units(160.0 / 30, 170) + 0.25},
      {"scene 6: the scroller comes in whole", {11, 63}, 0, {17, 62}, units(7.13, 2000)},
      {"scene 6: the last greeting is on screen for a second",
       {14, 63},
       0,
       {17, 62},
       units(3.4, 2000) + 1.0},
  };
  const Playback& pb = Play();
  auto start = [&](Position at) {
    const auto it = std::find(pb.rows.begin(), pb.rows.end(), at);
    return it == pb.rows.end() ? -1.0 : pb.row_start[std::size_t(it - pb.rows.begin())];
  };
  for (const Phase& phase : phases) {
    const double from = start(phase.from), to = start(phase.to);
    ASSERT_GE(from, 0) << phase.what;
    ASSERT_GE(to, 0) << phase.what;
    EXPECT_GE(to - from - phase.after, phase.needed) << phase.what;
  }
}

TEST(Song, LoudButNeverClipping) {
  const Playback& pb = Play();
  const double peak_db = 20 * std::log10(pb.peak);
  EXPECT_LE(peak_db, -1.0);
  EXPECT_GE(peak_db, -6.0);
}

TEST(Song, NoSilenceLongerThanTwoRowsBeforeTheLastChord) {
  const Playback& pb = Play();
  const float quiet = std::pow(10.0f, -60.0f / 20);  // -60 dBFS
  int run = 0;
  for (std::size_t i = 0; i < pb.rows.size() && i < 17u * 64u + 48u; ++i) {
    run = pb.row_peak[i] < quiet ? run + 1 : 0;
    EXPECT_LE(run, 2) << "silent at order " << pb.rows[i].order << " row " << pb.rows[i].row;
  }
}

}  // namespace

#include "music/player.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

#include "tests/support/capture_fixture.h"
#include "shell/module_image.h"
#include "shell/program.h"
#include "tools/generators/s3m_writer.h"

namespace {

using Position = std::pair<int, int>;

// A beat on channel 0 every row, so every row sounds.
s3m::Pattern BeatPattern() {
  s3m::Pattern p;
  for (int row = 0; row < s3m::kRows; ++row) {
    p.rows[row][0].note = s3m::Note(4, 0);
    p.rows[row][0].instrument = 1;
  }
  return p;
}

s3m::Module FixtureModule() {
  s3m::Module m;
  m.title = "position fixture";
  s3m::Instrument beep;
  beep.name = "beep";
  for (int i = 0; i < 2000; ++i) beep.data.push_back(uint8_t(128 + ((i / 8) % 2 ? 40 : -40)));
  m.instruments.push_back(beep);
  m.patterns = {BeatPattern(), BeatPattern(), BeatPattern()};
  m.patterns[0].rows[3][1].command = 'C';  // break to row 5 of the next pattern
  m.patterns[0].rows[3][1].info = 0x05;
  m.patterns[1].rows[7][1].command = 'B';  // jump to order 3
  m.patterns[1].rows[7][1].info = 3;
  m.orders = {0, s3m::kOrderSkip, 1, 2, s3m::kOrderEnd};
  return m;
}

void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream out(name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override { StartupPlayer(); }
  void TearDown() override {
    StopOutput();
    FreeModule();
    DonePlayer();
  }
  testing_support::TempCurrentDirectory dir_;
  testing_support::PoweredMachine machine_;
};

// Plays the fixture silently at 45454 Hz from emulated time 0.
void StartFixture() {
  WriteFile("fixture.s3m", s3m::WriteModule(FixtureModule()));
  ASSERT_TRUE(LoadModule("fixture.s3m"));
  ASSERT_TRUE(InitPlayer());
  ASSERT_TRUE(UseDevice(0));
  uint16_t rate = 45454;
  uint8_t stereo = 1, sixteen = 0;
  SetMixRate(rate, stereo);
  LoopSong = 1;
  ASSERT_TRUE(StartPlaying(stereo, sixteen, 0));
}

TEST_F(PlayerTest, PositionIsTheNextRowFollowingBreaksJumpsMarkersAndTheLoop) {
  ASSERT_NO_FATAL_FAILURE(StartFixture());

  std::vector<Position> seen = {{MusicOrder, MusicRow}};
  std::vector<double> when = {pc::Now()};
  while (pc::Now() < 0.12 * (4 + 3 + 64 + 3)) {
    pc::WaitVerticalRetrace();
    Position p{MusicOrder, MusicRow};
    if (p != seen.back()) {
      seen.push_back(p);
      when.push_back(pc::Now());
    }
  }
  std::vector<Position> expected = {{0, 1}, {0, 2}, {0, 3}, {2, 5}, {2, 6}, {2, 7}};
  for (int row = 0; row < 64; ++row) expected.push_back({3, row});
  expected.push_back({0, 0});  // looped
  expected.push_back({0, 1});
  expected.push_back({0, 2});
  ASSERT_GE(seen.size(), expected.size());
  seen.resize(expected.size());
  EXPECT_EQ(seen, expected);
  // Rows last 0.12 s at speed 6, tempo 125; the position moves within a refresh of the row.
  for (std::size_t i = 1; i < expected.size(); ++i)
    EXPECT_NEAR(when[i], 0.12 * double(i), 1 / 70.0 + 0.003) << i;
}

// A tick is Trunc(2.5 x 45454 / 125) = 909 frames, a row of speed 6 is 5454: the position
// moves when the card has played exactly the frames before the next row, not a frame sooner.
TEST_F(PlayerTest, PositionChangesOnTheFrameTheNextRowStarts) {
  ASSERT_NO_FATAL_FAILURE(StartFixture());
  const std::vector<Position> expected = {{0, 1}, {0, 2}, {0, 3}, {2, 5}, {2, 6},
                                          {2, 7}, {3, 0}, {3, 1}, {3, 2}};
  auto position_after = [this](uint64_t frames) {
    machine_.backend().WaitUntil((double(frames) + 0.5) / 45454.0);
    pc::Service();
    EXPECT_EQ(pc::SoundFramesHeard(), frames);
    return Position{MusicOrder, MusicRow};
  };
  for (std::size_t k = 1; k < expected.size(); ++k) {
    uint64_t row_start = 5454 * k;
    EXPECT_EQ(position_after(row_start - 1), expected[k - 1]) << "row " << k;
    EXPECT_EQ(position_after(row_start), expected[k]) << "row " << k;
  }
}

TEST_F(PlayerTest, LoadErrors) {
  EXPECT_FALSE(LoadModule("absent.s3m"));
  EXPECT_EQ(LoadError, -4);
  WriteFile("text.s3m", std::vector<uint8_t>(200, 'x'));
  EXPECT_FALSE(LoadModule("text.s3m"));
  EXPECT_EQ(LoadError, -2);
  auto bytes = s3m::WriteModule(FixtureModule());
  bytes.resize(0x70);  // the header promises patterns and samples the file does not hold
  WriteFile("cut.s3m", bytes);
  EXPECT_FALSE(LoadModule("cut.s3m"));
  EXPECT_EQ(LoadError, -3);
}

TEST_F(PlayerTest, StartPlayingNeedsADeviceAndAModule) {
  uint8_t stereo = 1, sixteen = 0;
  EXPECT_FALSE(StartPlaying(stereo, sixteen, 0));
  EXPECT_EQ(PlayerError, -8);
  ASSERT_TRUE(UseDevice(0));
  EXPECT_FALSE(StartPlaying(stereo, sixteen, 0));
  EXPECT_EQ(PlayerError, -9);
}

TEST_F(PlayerTest, MixRateIsRaisedToTheFloorAndLoweredToTheCard) {
  ASSERT_TRUE(UseDevice(2));  // the capture card plays at most 48000
  struct Case {
    uint16_t asked, granted;
  };
  for (Case c : {Case{45454, 45454}, Case{100, 4000}, Case{60000, 48000}}) {
    uint16_t rate = c.asked;
    SetMixRate(rate, 1);
    EXPECT_EQ(rate, c.granted) << c.asked;
  }
}

// A fixture that changes the timing on the way: speed and tempo, a pattern delay, a break
// and a jump, so that rows of many lengths follow each other.
s3m::Module TimingModule() {
  s3m::Module m = FixtureModule();
  m.patterns[0].rows[1][2] = {s3m::kNoNote, 0, s3m::kNoVolume, 'A', 3};     // speed 3
  m.patterns[0].rows[2][2] = {s3m::kNoNote, 0, s3m::kNoVolume, 'T', 200};   // tempo 200
  m.patterns[1].rows[5][2] = {s3m::kNoNote, 0, s3m::kNoVolume, 'S', 0xE3};  // row played 4 times
  m.patterns[1].rows[6][2] = {s3m::kNoNote, 0, s3m::kNoVolume, 'T', 33};    // the longest ticks
  m.patterns[2].rows[10][2] = {s3m::kNoNote, 0, s3m::kNoVolume, 'A', 11};
  m.patterns[2].rows[12][2] = {s3m::kNoNote, 0, s3m::kNoVolume, 'T', 255};  // the shortest
  return m;
}

// The song position after every refresh of `seconds` of play through `device`, on a machine
// of its own (so both runs start on the same refresh).
std::vector<Position> PositionsPerRefresh(const std::vector<uint8_t>& module, uint8_t device,
                                          bool loop, double seconds) {
  testing_support::TempCurrentDirectory dir;
  testing_support::PoweredMachine machine;
  std::vector<Position> seen;
  StartupPlayer();
  WriteFile("song.s3m", module);
  uint16_t rate = 45454;
  uint8_t stereo = 1, sixteen = 0;
  if (LoadModule("song.s3m") && InitPlayer() && UseDevice(device)) {
    SetMixRate(rate, stereo);
    LoopSong = loop ? 1 : 0;
    if (StartPlaying(stereo, sixteen, 0)) {
      while (pc::Now() < seconds) {
        pc::WaitVerticalRetrace();
        seen.push_back({MusicOrder, MusicRow});
      }
    }
  }
  StopOutput();
  FreeModule();
  DonePlayer();
  return seen;
}

// NO SOUND mixes nothing, yet its position moves as AUTODETECT's does, on every refresh: for
// the built-in song looping as the show plays it, and for a fixture that changes speed and
// tempo, delays, breaks and jumps, looping and to its end.
TEST(SilentPlayer, PositionsPerRefreshEqualThoseOfTheCard) {
  struct Case {
    const char* name;
    std::vector<uint8_t> module;
    bool loop;
    double seconds;
  } cases[] = {
      {"built-in song", std::vector<uint8_t>(ModuleImage, ModuleImage + kModuleImageSize), true,
       145},
      {"timing fixture, looped", s3m::WriteModule(TimingModule()), true, 12},
      {"timing fixture to its end", s3m::WriteModule(TimingModule()), false, 12},
  };
  for (const Case& c : cases) {
    const std::vector<Position> silent = PositionsPerRefresh(c.module, 0, c.loop, c.seconds);
    const std::vector<Position> heard = PositionsPerRefresh(c.module, 2, c.loop, c.seconds);
    ASSERT_GT(silent.size(), std::size_t(c.seconds * 70)) << c.name;
    std::set<Position> distinct(heard.begin(), heard.end());
    EXPECT_GT(distinct.size(), 60u) << c.name << ": the song moves on";
    const bool wrapped =
        std::adjacent_find(heard.begin(), heard.end(), [](const Position& a, const Position& b) {
          return b.first < a.first;
        }) != heard.end();
    if (c.loop) {
      EXPECT_TRUE(wrapped) << c.name << ": round to the start again";
    }
    EXPECT_EQ(silent, heard) << c.name;
  }
}


// The whole program with MANUAL SOUND, the dialogue answered with `answer`; Esc held from
// `esc_at` seconds when that is not negative.
struct DialogueRun {
  int code = -1;
  std::vector<std::string> console;
  std::vector<uint64_t> refreshes;  // the index of every refresh handed over, in order
};

DialogueRun RunManualSound(char answer, double esc_at = -1) {
  testing_support::TempCurrentDirectory dir;
  DialogueRun run;
  pc::MenuScript script("manual", 0.0, answer);
  pc::CaptureBackend* backend = nullptr;
  pc::CaptureOptions options;
  options.on_poll = [&](double now) { script.Poll(*backend, now); };
  options.on_refresh = [&](const pc::Picture&, uint64_t index) { run.refreshes.push_back(index); };
  options.hold_escape_at = esc_at;
  pc::CaptureBackend machine(options);
  backend = &machine;
  run.code = pc::RunCaptured(machine, [] { return RunProgram({}); });
  run.console = machine.ConsoleLines();
  return run;
}

TEST(ManualSoundDialogue, EveryRefreshIsHandedOverWhileItWaitsForAKey) {
  DialogueRun run = RunManualSound('1', 3.0);
  EXPECT_EQ(run.code, 0);
  ASSERT_GT(run.refreshes.size(), 100u);
  for (std::size_t i = 0; i < run.refreshes.size(); ++i) ASSERT_EQ(run.refreshes[i], i);
}

TEST(ManualSoundDialogue, EscEndsThePromptsLineBeforeTheNotFoundLine) {
  DialogueRun run = RunManualSound('\x1b');
  EXPECT_EQ(run.code, 0);
  ASSERT_GE(run.console.size(), 2u);
  EXPECT_EQ(run.console[run.console.size() - 2], " Output device (0-1): ");
  EXPECT_EQ(run.console.back(), " SoundBlaster not found sorry ... ");
}

}  // namespace

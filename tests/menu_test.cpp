// The sound menu on the capture machine: scripted keys, the choice frame by frame, the band of
// colour the beam paints behind the captions, and the ways out.
#include "shell/menu.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/capture_fixture.h"
#include "hosts/capture/capture_machine.h"
#include "picture/compose.h"
#include "pc/pc.h"

namespace {

// What the program had set when a menu frame's refresh ended.
struct Frame {
  double selector;
  uint8_t choice;
  double pulse_level;
  std::string label;  // row 24 from column 60, 16 characters
  pc::Picture picture;
};

struct MenuRun {
  std::vector<Frame> frames;  // frames[k - 1] is the k-th menu frame
  std::optional<int> exit_code;  // set when the menu ended the program
  pc::Picture after;             // a refresh taken once the menu was left
};

// The k-th pass of the menu loop sets selector and choice before its retrace wait, and that
// wait ends refresh k - 1: so refresh k - 1 is seen together with frame k's state. The band a
// picture shows is the one drawn in the pass before.
MenuRun RunMenu(std::vector<pc::ScriptedKey> keys) {
  MenuRun run;
  pc::CaptureOptions options;
  options.keys = std::move(keys);
  options.on_refresh = [&run](const pc::Picture& picture, uint64_t) {
    std::string label;
    for (int column = 59; column < 75; ++column)
      label += char(picture.text[(23 * 80 + column) * 2]);
    run.frames.push_back({MenuSelector, SoundChoice, PulseLevel, label, picture});
  };
  pc::CaptureBackend backend(options);
  pc::InstallBackend(&backend);
  try {
    RunSoundMenu();
  } catch (const pc::ProgramEnd& end) {
    run.exit_code = end.code;
  }
  const std::size_t menu_frames = run.frames.size();
  pc::WaitVerticalRetrace();
  run.after = run.frames.back().picture;
  run.frames.resize(menu_frames);
  pc::InstallBackend(nullptr);
  return run;
}

double FrameTime(int k) { return k / pc::kRefreshRate; }

constexpr pc::ScriptedKey Press(double time, uint8_t scan) { return {time, scan, true, 0}; }

TEST(SoundMenu, DownHeldWalksTheChoicesAndStopsJustBelowZero) {
  const MenuRun run = RunMenu({Press(0.0, pc::kScanDown), Press(FrameTime(80), pc::kScanEsc)});
  ASSERT_GE(run.frames.size(), 75u);
  auto frame = [&](int k) { return run.frames[k - 1]; };
  EXPECT_NEAR(frame(1).selector, 5.9, 1e-9);
  EXPECT_EQ(frame(20).choice, 3);
  EXPECT_EQ(frame(20).label, "AUTODETECT SOUND");
  EXPECT_EQ(frame(21).choice, 2);
  EXPECT_NEAR(frame(21).selector, 3.9, 1e-9);
  EXPECT_EQ(frame(21).label, "MANUAL SOUND    ");
  EXPECT_EQ(frame(42).choice, 2);
  EXPECT_EQ(frame(43).choice, 1);
  EXPECT_EQ(frame(43).label, "NO SOUND        ");
  EXPECT_GT(frame(60).selector, 0.0);  // the steps leave a crumb above 0, so one more is taken
  EXPECT_LT(frame(61).selector, 0.0);
  EXPECT_NEAR(frame(61).selector, -0.1, 1e-9);
  for (int k = 61; k <= 75; ++k) {
    EXPECT_EQ(frame(k).selector, frame(61).selector) << "frame " << k;
    EXPECT_EQ(frame(k).choice, 1) << "frame " << k;
  }
  EXPECT_EQ(run.exit_code, 0);
}

TEST(SoundMenu, UpAtTheTopDoesNothing) {
  const MenuRun run = RunMenu({Press(0.0, pc::kScanUp), Press(FrameTime(10), pc::kScanEnter)});
  ASSERT_GE(run.frames.size(), 8u);
  for (const Frame& f : run.frames) {
    EXPECT_EQ(f.selector, 6.0);
    EXPECT_EQ(f.choice, 3);
  }
}

TEST(SoundMenu, UpFromBelowZeroClimbsAgain) {
  // Down to the bottom, then Up: the selector climbs again from just below 0.
  const MenuRun run = RunMenu({Press(0.0, pc::kScanDown), Press(FrameTime(70), pc::kScanUp),
                               Press(FrameTime(100), pc::kScanEnter)});
  ASSERT_GE(run.frames.size(), 95u);
  EXPECT_LT(run.frames[68].selector, 0.0);
  EXPECT_GT(run.frames[94].selector, 2.0);
  EXPECT_EQ(SoundChoice, 2);
  EXPECT_FALSE(run.exit_code);
}

TEST(SoundMenu, EnterWithNoArrowGivesAutodetectAndLeavesAClearScreen) {
  const MenuRun run = RunMenu({Press(FrameTime(5), pc::kScanEnter)});
  EXPECT_FALSE(run.exit_code);
  EXPECT_EQ(SoundChoice, 3);
  for (int at = 0; at < 4000; at += 2) ASSERT_EQ(run.after.text[at], ' ') << "cell " << at / 2;
  EXPECT_EQ(run.after.dac_at_end[1], (pc::Rgb6{0, 0, 40}));
}

TEST(SoundMenu, EscEndsTheProgramWithTheCursorShown) {
  const MenuRun run = RunMenu({Press(FrameTime(5), pc::kScanEsc)});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.after.cursor_start, 5);
  EXPECT_EQ(run.after.cursor_end, 6);
  for (int at = 0; at < 4000; at += 2) ASSERT_EQ(run.after.text[at], ' ') << "cell " << at / 2;
  EXPECT_EQ(run.after.dac_at_end[1], (pc::Rgb6{0, 0, 40}));
}

// Background colour of display line `y` at the right edge, where no caption reaches.
uint32_t EdgeBackground(const std::vector<uint32_t>& rgb, int y) {
  return rgb[y * pc::kTextWidth + pc::kTextWidth - 2];
}

uint32_t Rgb(int r, int g, int b) {
  return uint32_t(pc::Expand6(uint8_t(r))) << 16 | uint32_t(pc::Expand6(uint8_t(g))) << 8 |
         pc::Expand6(uint8_t(b));
}

TEST(SoundMenu, BandFollowsTheBarStepsAndTheRestIsBlack) {
  const MenuRun run = RunMenu({Press(FrameTime(12), pc::kScanEnter)});
  ASSERT_GE(run.frames.size(), 10u);
  // Refresh k shows the band of frame k, drawn with frame k's pulse (recorded with refresh k - 1).
  for (int k : {1, 9}) {
    SCOPED_TRACE(k);
    const double level = run.frames[k - 1].pulse_level;
    const Frame& shown = run.frames[k];
    ASSERT_EQ(shown.selector, 6.0);
    const int bar_offset = 1;  // Trunc(125 + 125 cos 3)
    std::vector<uint32_t> rgb;
    int width, height;
    pc::ComposePicture(shown.picture, rgb, width, height);
    ASSERT_EQ(width, 720);
    ASSERT_EQ(height, 400);
    for (int y = 0; y < 400; ++y) {
      const int s = y - bar_offset - 2;
      uint32_t expected = 0;
      if (s >= 0 && s < 128) {
        const int i = s < 64 ? s : 127 - s;
        expected = Rgb(int(i * level), 0, i);
      }
      ASSERT_EQ(EdgeBackground(rgb, y), expected) << "line " << y << " (bar step " << s << ")";
    }
    // The captions are drawn in the darkened blue: the first cell of AUTODETECT's top row is a
    // lower half block, so its lines 8..15 show colour 1.
    EXPECT_EQ(rgb[(2 * 16 + 12) * 720 + 4], Rgb(0, 0, 10));
  }
}

}  // namespace

namespace {

TEST(SoundMenu, EscInTheWholeProgramEndsBeforeAnyFileIsWritten) {
  testing_support::TempCurrentDirectory dir;
  auto run = testing_support::RunShow({}, "", [](pc::CaptureOptions& o) {
    o.keys.push_back({FrameTime(10), pc::kScanEsc, true, 0x011B});
  });
  EXPECT_EQ(run.code, 0);
  EXPECT_FALSE(dir.Holds("kordel.s3m"));
  EXPECT_TRUE(run.console.empty()) << "nothing is printed after the menu";
  EXPECT_GE(run.frame_hashes.size(), 10u);
  for (uint8_t mode : run.modes) EXPECT_EQ(mode, pc::kTextMode);
  const uint8_t* text = pc::TextMemory();
  for (int at = 0; at < 4000; at += 2)
    ASSERT_EQ(text[at], ' ') << "the screen is cleared, cell " << at / 2;
}

}  // namespace

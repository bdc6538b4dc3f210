#include "gfx/screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/support/buffers.h"
#include "tests/support/capture_fixture.h"
#include "pc/backend.h"
#include "pc/inspect.h"
#include "runtime/skip_retrace.h"
#include "runtime/timer.h"

namespace {

std::vector<uint8_t> Buffer(uint8_t fill = 0) { return std::vector<uint8_t>(kBufferStorage, fill); }

TEST(AddScreen, CarriesIntoTheRightNeighbourWithinAGroupOfFour) {
  struct Case {
    int offset;
    uint8_t expect_here, expect_next;
  };
  // 200 + 100 = 300 leaves 44 and carries 1. From offset 0 the carry turns the neighbour's 7 into
  // 8; from offset 3 it would leave the group of four and is dropped.
  for (Case c : {Case{0, 44, 8}, Case{3, 44, 7}}) {
    auto src = Buffer(), dst = Buffer(7);
    src[c.offset] = 200;
    dst[c.offset] = 100;
    AddScreen(src.data(), dst.data());
    EXPECT_EQ(dst[c.offset], c.expect_here) << c.offset;
    EXPECT_EQ(dst[c.offset + 1], c.expect_next) << "carry from offset " << c.offset;
  }
}

TEST(AddScreen, MatchesAPerGroupReferenceOnRandomBuffers) {
  // Random frames with nothing beyond them.
  auto src = testing_support::RandomBytes(kScreenBytes, 12345);
  auto dst = testing_support::RandomBytes(kScreenBytes, 54321);
  src.resize(kBufferStorage);
  dst.resize(kBufferStorage);
  auto expected = dst;
  for (int i = 0; i < kScreenBytes; i += 4) {
    uint32_t s = src[i] | src[i + 1] << 8 | src[i + 2] << 16 | uint32_t(src[i + 3]) << 24;
    uint32_t d = expected[i] | expected[i + 1] << 8 | expected[i + 2] << 16 |
                 uint32_t(expected[i + 3]) << 24;
    d += s;
    for (int b = 0; b < 4; ++b) expected[i + b] = uint8_t(d >> (8 * b));
  }
  AddScreen(src.data(), dst.data());
  EXPECT_EQ(testing_support::FirstDifference(dst, expected), -1);
  EXPECT_EQ(dst[kScreenBytes], 0) << "nothing beyond the frame";
}

TEST(OverlayScreen, AddsTheValueWhereTheSourceIsSet) {
  auto src = Buffer(), dst = Buffer(99);
  src[0] = 50;
  src[1] = 10;
  // Sums wrap in a byte: 50 - 46 = 4, and 10 - 46 = -36 becomes 220. Where the source is 0 the
  // destination keeps its 99.
  OverlayScreen(-46, src.data(), dst.data());
  EXPECT_EQ(dst[0], 4);
  EXPECT_EQ(dst[1], 220);
  EXPECT_EQ(dst[2], 99);
}

TEST(Fades, StepOneUnitTowardTheTargetInTheirDirectionOnly) {
  testing_support::PoweredMachine machine;
  CurrentPalette[0] = {63, 10, 0};
  TargetPalette[0] = {0, 20, 0};
  // Only the first component lies above its target, so it alone moves; the second has to rise and
  // waits for FadeStepUp.
  FadeStepDown();
  EXPECT_EQ(CurrentPalette[0], (std::array<uint8_t, 3>{62, 10, 0}));
  EXPECT_EQ(pc::CurrentDac()[0], (pc::Rgb6{62, 10, 0}));
  CurrentPalette[0] = {63, 10, 0};
  FadeStepUp();
  EXPECT_EQ(CurrentPalette[0], (std::array<uint8_t, 3>{63, 11, 0}));
  // Every component of every entry gets there within 63 steps.
  for (int i = 0; i < 256; ++i) {
    CurrentPalette[i] = {uint8_t(i % 64), 63, 0};
    TargetPalette[i] = {0, 0, 0};
  }
  // 63 is the largest six-bit component, so the farthest one needs all 63 steps to reach 0.
  for (int step = 0; step < 63; ++step) FadeStepDown();
  for (int i = 0; i < 256; ++i) EXPECT_EQ(pc::CurrentDac()[i], (pc::Rgb6{0, 0, 0}));
}

TEST(SetDacColor, KeepsSixBitsOfEachComponent) {
  testing_support::PoweredMachine machine;
  for (int v = 0; v < 256; ++v) {
    SetDacColor(7, uint8_t(v), uint8_t(255 - v), uint8_t(v ^ 0x55));
    EXPECT_EQ(pc::CurrentDac()[7],
              (pc::Rgb6{uint8_t(v & 63), uint8_t((255 - v) & 63), uint8_t((v ^ 0x55) & 63)}));
  }
}

TEST(PresentFrame, WaitsForRetraceUnlessSkipRetraceIsOne) {
  struct Case {
    uint8_t skip;
    uint64_t refreshes_after_two_frames;
  };
  // Waiting: each frame waits for its own retrace. Skipping: the first copy needs no wait,
  // the second counts as one because the clock moves only when the machine waits.
  for (Case c : {Case{0, 2}, Case{1, 1}, Case{2, 2}}) {
    testing_support::PoweredMachine machine;
    pc::SetVideoMode(pc::kGraphicsMode);
    // Only the value 1 skips the wait; 2 must behave like 0.
    SkipRetrace = c.skip;
    auto frame = Buffer(3);
    PresentFrame(frame.data());
    PresentFrame(frame.data());
    EXPECT_EQ(machine.backend().RefreshCount(), c.refreshes_after_two_frames) << int(c.skip);
    EXPECT_EQ(pc::VideoMemory()[100], 3);
  }
  // The flag is global and would otherwise carry over into later tests.
  SkipRetrace = 0;
}

// A wall clock on a fast processor: it runs 20 microseconds on at every look, and sleeps
// through every wait, adding up how long it slept.
class BusyWallClock final : public pc::Backend {
 public:
  double Now() override { return now_ += 20e-6; }
  void WaitUntil(double t) override {
    if (t > now_) slept += t - now_, now_ = t;
  }
  double TimeOfDayAtStart() override { return 0; }
  void Poll() override {}
  void RefreshEnded(const pc::Picture&, uint64_t) override { ++refreshes; }
  void ConsoleLine(std::string_view) override {}
  int SoundOutputCount() override { return 0; }
  std::string SoundOutputName(int) override { return ""; }
  uint32_t SoundOutputMaxRate(pc::SoundOutput, int) override { return 0; }
  bool OpenSound(pc::SoundOutput, int, uint32_t&, bool&) override { return false; }
  std::size_t SoundFramesWanted() override { return 0; }
  void SoundWrite(const float*, std::size_t) override {}
  uint64_t SoundFramesHeard() override { return 0; }
  void CloseSound() override {}

  double slept = 0;
  uint64_t refreshes = 0;

 private:
  double now_ = 0;
};

TEST(FrameCopy, OnAWallClockACopyWithoutAWaitSleepsUntilTheTickCountMoves) {
  struct Case {
    const char* name;
    bool wait_retrace;
    double copies_per_second;
  };
  // A loop timed by the tick count alone draws one new picture per timer tick (529 a
  // second); one that waits for the retrace is held by that wait alone.
  for (Case c : {Case{"no wait", false, 1193180.0 / 2255}, Case{"retrace wait", true, 70.086}}) {
    SCOPED_TRACE(c.name);
    BusyWallClock clock;
    pc::InstallBackend(&clock);
    pc::SetVideoMode(pc::kGraphicsMode);
    InstallTimer(6);
    auto frame = Buffer(5);
    int copies = 0;
    uint32_t last_ticks = FastTicks(), repeated_ticks = 0;
    while (pc::Now() < 2.0) {
      const uint32_t ticks = FastTicks();
      repeated_ticks += copies > 0 && ticks == last_ticks;
      last_ticks = ticks;
      if (c.wait_retrace) WaitRetrace();
      CopyScreen(frame.data(), VideoMemory());
      ++copies;
    }
    RestoreTimer();
    pc::InstallBackend(nullptr);
    EXPECT_NEAR(copies, 2 * c.copies_per_second, 3);
    // Only the frame drawn right after the first copy repeats a tick count: from the first
    // sleep on, each frame is drawn on a fresh one.
    EXPECT_LE(repeated_ticks, 1u);
    EXPECT_GT(clock.slept, 1.5) << "the time between pictures is slept, not spun";
    EXPECT_NEAR(double(clock.refreshes), 2 * 70.086, 2) << "every refresh still shows";
  }
}

TEST(WaitRetrace, AlwaysWaitsForAFreshRetrace) {
  testing_support::PoweredMachine machine;
  // The first wait lines the clock up with the start of a retrace, so the second must last one
  // full refresh, about 14.27 ms.
  WaitRetrace();
  double first = pc::Now();
  WaitRetrace();  // called during the retrace that just began
  EXPECT_NEAR(pc::Now() - first, 1 / 70.086, 1e-9);
}

}  // namespace

/*
 * Runs the timer code on a simulated machine and checks what InstallTimer programs into the PIT,
 * what RestoreTimer puts back, and how fast FastTicks counts in both states. Each test builds its
 * own PoweredMachine and restores the timer before that machine goes away.
 */
#include "runtime/timer.h"

#include <gtest/gtest.h>

#include "tests/support/capture_fixture.h"
#include "pc/inspect.h"
#include "pc/pc.h"

namespace {

struct ReloadCase {
  int32_t rate;
  uint32_t programmed;
  uint16_t chain_every;
};

// The divisor is 1193180 / rate rounded down, then cut to 16 bits: rate 6 gives 198863, which
// leaves 2255, while rate 19 gives 62798 and fits. The expected chain_every equals 65536 / uncut
// divisor rounded down, so 0 for rate 6 and 5 for rate 100.
TEST(Timer, OnlyTheLowSixteenBitsOfTheReloadAreProgrammed) {
  const ReloadCase cases[] = {{6, 2255, 0}, {18, 751, 0}, {19, 62798, 1}, {100, 11931, 5}};
  for (const ReloadCase& c : cases) {
    testing_support::PoweredMachine machine;
    InstallTimer(c.rate);
    EXPECT_EQ(pc::PitReload(), c.programmed) << c.rate;
    EXPECT_EQ(ChainEvery, c.chain_every) << c.rate;
    EXPECT_EQ(TimerInstalled, 1);
    RestoreTimer();
    EXPECT_EQ(pc::PitReload(), 65535u);
    EXPECT_EQ(TimerInstalled, 0);
  }
}

TEST(Timer, InstallTwiceAndRestoreWhenIdleChangeNothing) {
  testing_support::PoweredMachine machine;
  pc::InterruptHandler bios_timer = pc::GetVector(0x08), bios_tick = pc::GetVector(0x1C);
  RestoreTimer();
  EXPECT_EQ(pc::PitPortWrites(), 0u);
  InstallTimer(6);
  uint64_t writes = pc::PitPortWrites();
  pc::InterruptHandler ours = pc::GetVector(0x08);
  EXPECT_NE(ours, bios_timer);
  // Had this second install taken effect, the reload would now be 751 instead of 2255.
  InstallTimer(18);
  EXPECT_EQ(pc::PitPortWrites(), writes);
  EXPECT_EQ(pc::PitReload(), 2255u);
  RestoreTimer();
  EXPECT_EQ(pc::GetVector(0x08), bios_timer);
  EXPECT_EQ(pc::GetVector(0x1C), bios_tick);
  RestoreTimer();
  EXPECT_EQ(pc::PitPortWrites(), writes + 3);
}

TEST(Timer, FastTicksRunAt529HzAndTheBiosRateOtherwise) {
  testing_support::PoweredMachine machine;
  uint32_t start = FastTicks();
  // Noon: 12 h of BIOS ticks at 1193180 / 65536 Hz.
  EXPECT_EQ(start, 786520u);
  machine.backend().WaitUntil(10.0);
  uint32_t slow = FastTicks() - start;
  EXPECT_EQ(slow, 182u);  // 18.2 a second
  InstallTimer(6);
  uint32_t fast_start = FastTicks();
  machine.backend().WaitUntil(20.0);
  uint32_t fast = FastTicks() - fast_start;
  EXPECT_NEAR(double(fast), 5291.3, 1.0);  // 1193180 / 2255 a second
  RestoreTimer();
}

TEST(Timer, TheCountDoesNotResetAtTheBiosMidnightValue) {
  pc::CaptureOptions options;
  options.time_of_day = 86399.0;  // one second before midnight
  testing_support::PoweredMachine machine(options);
  InstallTimer(6);
  // One second before midnight the BIOS count is about 1573022, just short of 1800B0h (1573040).
  // Five seconds at 529 a second carry it past; a count reset there would hold a few thousand at
  // most and fail both checks.
  uint32_t before = FastTicks();
  machine.backend().WaitUntil(5.0);
  EXPECT_GT(FastTicks(), 0x1800B0u);
  EXPECT_GT(FastTicks(), before);
  RestoreTimer();
}

}  // namespace

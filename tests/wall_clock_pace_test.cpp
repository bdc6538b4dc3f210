// A sound output on the wall clock: whatever pace the device takes frames at (on time, fast as
// SDL's dummy output, slow or stalling as a starved sound server), the frames heard follow
// the clock, and the device's queue stays within reach of it. The clock is the test's own.
#include "pc/wall_clock_pace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr uint32_t kRate = 45454;
constexpr uint32_t kBuffer = 512;  // the device's own
constexpr uint32_t kLead = 4090;  // 90 ms

// A device that takes frames from its queue `speed` times as fast as the rate, in blocks of
// its buffer, and stops taking for `stall` seconds every `stall_every` seconds.
struct SimulatedDevice {
  double speed = 1.0;
  double stall = 0.0, stall_every = 0.0;
  uint64_t queued = 0;
  double taken = 0.0;  // frames taken, as a real number so a fast pace adds up
  uint64_t taken_whole = 0;

  void RunTo(double t, double step) {
    const bool stalled = stall > 0 && std::fmod(t, stall_every) < stall;
    if (stalled) return;
    taken += speed * kRate * step;
    while (taken_whole + kBuffer <= taken) {
      const uint64_t block = std::min<uint64_t>(queued, kBuffer);
      queued -= block;  // an empty queue plays silence
      taken_whole += kBuffer;
    }
  }
};

struct Case {
  const char* name;
  double speed, stall, stall_every;
};

TEST(WallClockPace, TheSongFollowsTheClockWhateverThePaceOfTheDevice) {
  const Case cases[] = {
      {"on time", 1.0, 0, 0},
      {"SDL's dummy output, 6.7 % fast", 1.067, 0, 0},
      {"a device 1.5 % slow", 0.985, 0, 0},
      {"a server starved for 40 ms every second", 1.0, 0.04, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedDevice device{c.speed, c.stall, c.stall_every};
    pc::WallClockPace pace;
    const double start = 3.25;
    pace.Start(kRate, start, kLead);
    uint64_t skipped = 0, most_queued = 0, heard = 0;
    // The player's interrupt comes every 4 ms; the show lasts 140 s.
    const double step = 0.004;
    for (int i = 1; i <= 35000; ++i) {
      const double now = start + i * step;
      device.RunTo(now, step);
      const std::size_t wanted = pace.FramesWanted(now);
      const std::size_t skip = pace.FramesToSkip(wanted, device.queued);
      device.queued += wanted - skip;
      skipped += skip;
      pace.Wrote(wanted);
      most_queued = std::max(most_queued, device.queued);
      const uint64_t now_heard = pace.FramesHeard(now);
      ASSERT_GE(now_heard, heard) << "heard never goes back";
      heard = now_heard;
      // What is heard is what the clock says, within a frame.
      ASSERT_NEAR(double(heard), (now - start) * kRate, 1.0) << "at " << now - start << " s";
    }
    std::printf("%s: %llu frames passed over, at most %llu queued\n", c.name,
                static_cast<unsigned long long>(skipped),
                static_cast<unsigned long long>(most_queued));
    EXPECT_LE(most_queued, kLead * 2) << "the queue stays within reach of the clock";
    if (c.speed >= 1.0 && c.stall == 0) {
      EXPECT_EQ(skipped, 0u) << "nothing is passed over while the device keeps up";
    }
  }
}

TEST(WallClockPace, TheSilentOutputHearsOnlyWhatWasWritten) {
  pc::WallClockPace pace;
  pace.Start(1000, 10.0, 100);
  EXPECT_EQ(pace.FramesWanted(10.0), 100u) << "the lead first";
  pace.Wrote(100);
  EXPECT_EQ(pace.FramesWanted(10.05), 50u);
  EXPECT_EQ(pace.FramesHeard(10.05), 50u);
  EXPECT_EQ(pace.FramesHeard(11.0), 100u) << "a player that stopped writing is heard no further";
  EXPECT_EQ(pace.FramesToSkip(64, 0), 0u) << "the silent output holds no queue";
}

}  // namespace

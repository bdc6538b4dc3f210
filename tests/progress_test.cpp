// The progress line's durations, and its time left: steady where the raw estimate jumps, true
// where it holds.
#include "programs/glimt-capture/progress.h"

#include <gtest/gtest.h>

namespace {

// Rounded before minutes and seconds are split, and no overflow however long.
TEST(FormatDuration, RoundsFirstAndHoldsAnyLength) {
  struct Case {
    double seconds;
    const char* text;
  };
  const Case cases[] = {
      {0, "0:00.0"},         {-3, "0:00.0"},          {9.94, "0:09.9"},
      {59.94, "0:59.9"},     {59.96, "1:00.0"},       {59.97, "1:00.0"},
      {138.24, "2:18.2"},    {1799.97, "30:00.0"},    {3600.04, "60:00.0"},
      {1e15, "16666666666666:40.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDuration(c.seconds), c.text) << c.seconds;
}

TEST(TimeLeft, AConsistentEstimateIsShownAsItIs) {
  TimeLeft left;
  for (double wall = 0; wall <= 60; wall += 5)
    EXPECT_NEAR(left.Update(wall, 80 - wall), 80 - wall, 1e-9);
}

TEST(TimeLeft, JumpsAreSmoothedAndAChangedSpeedIsFollowed) {
  // Figures a run printed every five seconds: 16 s, 21 s, 11 s left.
  TimeLeft left;
  const double first = left.Update(5, 16), second = left.Update(10, 21),
               third = left.Update(15, 11);
  EXPECT_EQ(first, 16);
  EXPECT_LT(second, first);  // counts down while the estimate jumped up
  EXPECT_LT(third, second);
  EXPECT_NEAR(third, 11, 1);
  // A run that really slowed down: 100 s more to go from then on, followed within a minute.
  TimeLeft slower;
  slower.Update(0, 100);
  double shown = 0;
  for (double wall = 0.25; wall <= 60; wall += 0.25) shown = slower.Update(wall, 200 - wall);
  EXPECT_NEAR(shown, 140, 1);
}

TEST(TimeLeft, AShortRunEndsWithTheTimeItHasLeft) {
  // A 2.2 s run whose first figure, taken while the encoders started, said 12 s.
  TimeLeft left;
  left.Update(0.25, 12);
  double shown = 0;
  for (double wall = 0.5; wall <= 2.0; wall += 0.25) shown = left.Update(wall, 2.2 - wall);
  EXPECT_NEAR(shown, 0.2, 0.1);
}

}  // namespace

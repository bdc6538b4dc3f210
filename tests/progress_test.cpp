// The progress line's time left: steady where the raw estimate jumps, true where it holds.
#include "programs/glimt-capture/progress.h"

#include <gtest/gtest.h>

namespace {

TEST(TimeLeft, AConsistentEstimateIsShownAsItIs) {
  TimeLeft left;
  for (double wall = 0; wall <= 60; wall += 5) EXPECT_NEAR(left.Update(wall, 80 - wall), 80 - wall, 1e-9);
}

TEST(TimeLeft, JumpsAreSmoothedAndAChangedSpeedIsFollowed) {
  // Figures a run printed every five seconds: 16 s, 21 s, 11 s left.
  TimeLeft left;
  const double first = left.Update(5, 16), second = left.Update(10, 21), third = left.Update(15, 11);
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

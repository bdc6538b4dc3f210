// The silent output's clock: frames come due at the rate from the start, written frames are
// heard only once due, and a hand-over mid-song goes on from what was heard.
#include "pc/silent_pacer.h"

#include <gtest/gtest.h>

namespace {

TEST(SilentPacer, FramesComeDueAtTheRate) {
  pc::SilentPacer pacer;
  pacer.Start(1000, 10.0);
  EXPECT_EQ(pacer.FramesDue(9.0), 0u) << "nothing before the start";
  EXPECT_EQ(pacer.FramesDue(10.0), 0u);
  EXPECT_EQ(pacer.FramesDue(10.5), 500u);
  EXPECT_EQ(pacer.Ahead(600, 10.5), 100);
  EXPECT_EQ(pacer.Ahead(300, 10.5), -200) << "behind the clock";
  EXPECT_EQ(pacer.FramesHeard(300, 10.5), 300u) << "no more than was written";
  EXPECT_EQ(pacer.FramesHeard(900, 10.5), 500u) << "no more than is due";
}

TEST(SilentPacer, AHandOverGoesOnFromWhatWasHeard) {
  pc::SilentPacer pacer;
  pacer.Start(48000, 100.0, 96000);
  EXPECT_EQ(pacer.FramesDue(100.0), 96000u);
  EXPECT_EQ(pacer.FramesDue(101.0), 144000u);
  pacer.Start(0, 5.0);  // a rate not known yet: nothing due, nothing undefined
  EXPECT_EQ(pacer.FramesDue(6.0), 0u);
}

}  // namespace

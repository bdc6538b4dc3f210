#include "pc/wall_clock_pace.h"

#include <algorithm>

namespace pc {

void WallClockPace::Start(uint32_t rate, double now, uint32_t lead) {
  clock_.Start(rate, now);
  lead_ = lead;
  written_ = heard_ = 0;
}

std::size_t WallClockPace::FramesWanted(double now) const {
  const int64_t ahead = clock_.Ahead(written_, now);
  return ahead >= lead_ ? 0 : static_cast<std::size_t>(lead_ - ahead);
}

std::size_t WallClockPace::FramesToSkip(std::size_t count, uint64_t queued) const {
  // Half a lead of slack: a device's own clock that runs a little slow, or a late wake-up,
  // passes nothing over.
  if (queued <= lead_ + lead_ / 2) return 0;
  return static_cast<std::size_t>(std::min<uint64_t>(count, queued - lead_));
}

uint64_t WallClockPace::FramesHeard(double now) {
  heard_ = std::max(heard_, clock_.FramesHeard(written_, now));
  return heard_;
}

}  // namespace pc

/*
 * Derives frame counts from a start time and a rate alone, keeping no running total.
 */
#include "pc/silent_pacer.h"

#include <algorithm>

namespace pc {

void SilentPacer::Start(uint32_t rate, double now, uint64_t heard) {
  rate_ = rate;
  // Backdated: 22727 frames heard at 45454 a second put the start 0.5 s before `now`.
  start_ = heard == 0 ? now : now - static_cast<double>(heard) / rate;
}

uint64_t SilentPacer::FramesDue(double now) const {
  return static_cast<uint64_t>(std::max(0.0, now - start_) * rate_);
}

int64_t SilentPacer::Ahead(uint64_t written, double now) const {
  // Both made signed before subtracting, or a lag would wrap.
  return static_cast<int64_t>(written) - static_cast<int64_t>(FramesDue(now));
}

uint64_t SilentPacer::FramesHeard(uint64_t written, double now) const {
  return std::min(written, FramesDue(now));
}

}  // namespace pc

// The silent sound output of the desktop and the web machines: nothing is heard, and what the
// player writes "plays" at the clock's pace, so the song moves on and the scenes' cues come on
// time. The backends keep the frames written; this keeps the clock they are heard by.
#pragma once

#include <cstdint>

namespace pc {

// The silent output's mix rate.
constexpr uint32_t kSilentRate = 45454;

class SilentPacer {
 public:
  // Frame 0 is due at `now`; `rate` frames a second. A device lost mid-song hands over with
  // `heard`, the frames already heard, so the song position neither jumps nor stalls.
  void Start(uint32_t rate, double now, uint64_t heard = 0);
  // Frames due by `now`.
  uint64_t FramesDue(double now) const;
  // How far `written` frames run ahead of the clock (negative when behind).
  int64_t Ahead(uint64_t written, double now) const;
  // Frames heard by `now`: what was written and is due.
  uint64_t FramesHeard(uint64_t written, double now) const;

 private:
  uint32_t rate_ = kSilentRate;
  double start_ = 0.0;
};

}  // namespace pc

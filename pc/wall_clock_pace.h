// A sound output held to the wall clock. The song's position is what is heard, and what is
// heard is taken from the clock, not from the rate at which an output happens to take frames:
// SDL's dummy output takes them faster than it claims, a sound server starved on a busy host
// takes them slower, and either would move the whole show off the clock. The output is fed to
// stay a short lead ahead of the clock; what it falls behind by is passed over, what it runs
// ahead by it fills with silence itself. The backends keep the device; this keeps the count.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/silent_pacer.h"

namespace pc {

class WallClockPace {
 public:
  // Frame 0 is due at `now`; `lead` frames are kept written ahead of the clock. What a device
  // buffers beyond its queue is not counted: the song keeps the clock's time whatever the
  // output, and the sound follows the picture by that buffer, some milliseconds.
  void Start(uint32_t rate, double now, uint32_t lead);
  // Frames to write now to keep the lead.
  std::size_t FramesWanted(double now) const;
  // Of `count` frames about to be written to an output that still holds `queued` frames, how
  // many to pass over: none while the output keeps pace, else as many as bring its queue back
  // to the lead. The frames passed over count as written.
  std::size_t FramesToSkip(std::size_t count, uint64_t queued) const;
  void Wrote(std::size_t count) { written_ += count; }
  // Frames heard by `now`: written and due; never fewer than before. A silent output taking
  // over from a lost device goes on with the same count, so the song neither jumps nor stalls.
  uint64_t FramesHeard(double now);
  uint64_t Written() const { return written_; }

 private:
  SilentPacer clock_;
  uint32_t lead_ = 0;
  uint64_t written_ = 0, heard_ = 0;
};

}  // namespace pc

// How every scene tells that its frame loop is over.
#include "music/player.h"
#include "pc/pc.h"
#include "scenes/scenes.h"

bool EscHeld() { return pc::InPort(0x60) == pc::kScanEsc; }

// MusicOrder and MusicRow are read one after the other, each afresh.
bool CueReached(const SceneCue& cue) {
  if (MusicOrder != cue.order) return false;
  return cue.row < 0 || MusicRow == cue.row;
}
